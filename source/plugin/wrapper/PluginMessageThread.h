// The message thread of the VST3 and LV2 plug-ins on Linux, in place of the
// one JUCE 7.0.5's wrappers bring along (juce_LinuxMessageThread.h); CMake
// points the wrappers' include at this file (cmake/TonlarkPluginWrappers.cmake).
//
// JUCE's thread opens the X display as soon as it starts, which is when the
// host loads the plug-in, long before anyone asks for a window. A headless
// host (a render server, a DAW exporting from the command line) then holds a
// connection to a display it never uses: to $DISPLAY, or to ":0.0" when none
// is named, which on a shared machine is somebody else's screen. When that
// X server goes away, Xlib ends the whole host process.
//
// This thread does the same work without touching the display. The display
// is opened by the first window: JUCE's XWindowSystem is created on demand by
// the editor's peer, on whichever thread is the message thread then, and
// registers its connection with the run loop from there (the VST3 wrapper's
// event handler follows that registration into the host's run loop).
//
// The classes keep JUCE's names and interface: the wrappers use them as they
// are.
#pragma once

#if JUCE_LINUX || JUCE_BSD

namespace juce
{

// Implemented in juce_linux_Messaging.cpp
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);

/** @internal */
class MessageThread : public Thread
{
public:
    MessageThread()
        : Thread ("JUCE Plugin Message Thread")
    {
        start();
    }

    ~MessageThread() override
    {
        MessageManager::getInstance()->stopDispatchLoop();
        stop();
    }

    void start()
    {
        startThread (Priority::high);

        // Returns once the new thread has made itself the message thread.
        threadInitialised.wait (10000);
    }

    void stop()
    {
        signalThreadShouldExit();
        stopThread (-1);
    }

    bool isRunning() const noexcept { return isThreadRunning(); }

    void run() override
    {
        MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        threadInitialised.signal();

        while (! threadShouldExit())
        {
            if (! dispatchNextMessageOnSystemQueue (true))
                Thread::sleep (1);
        }
    }

private:
    WaitableEvent threadInitialised;
    JUCE_DECLARE_NON_MOVEABLE (MessageThread)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MessageThread)
};

//==============================================================================
/** @internal */
class HostDrivenEventLoop
{
public:
    HostDrivenEventLoop()
    {
        messageThread->stop();
        MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    }

    void processPendingEvents()
    {
        MessageManager::getInstance()->setCurrentThreadAsMessageThread();

        for (;;)
            if (! dispatchNextMessageOnSystemQueue (true))
                return;
    }

    ~HostDrivenEventLoop() { messageThread->start(); }

private:
    SharedResourcePointer<MessageThread> messageThread;
};

} // namespace juce

#endif
