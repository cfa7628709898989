// A host's window for an editor to be embedded in, as a plug-in host embeds
// it: a bare X window of the test's own connection, which can be hidden
// behind JUCE's back and which records the keys that reach it.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

// Xlib's names that clash with JUCE's.
#undef KeyPress

#include <vector>

namespace EditorTestSupport
{
// JUCE leaves X errors to the host, as in a plug-in (only an application of
// its own installs a handler), and Xlib's default ends the process: on a
// display with no window manager JUCE's requests for the manager's
// properties fail harmlessly. Like a host's toolkit, the test host notes
// them and goes on.
inline void carryOnAfterXErrors()
{
    XSetErrorHandler ([] (Display*, XErrorEvent*)
                      { return 0; });
}

class TestHostWindow
{
public:
    explicit TestHostWindow (int x = 0, int y = 0)
    {
        carryOnAfterXErrors();
        display = XOpenDisplay (nullptr);

        if (display == nullptr)
            return;

        window = XCreateSimpleWindow (display, DefaultRootWindow (display), x, y, 900, 700, 0, 0, 0);
        XSelectInput (display, window, KeyPressMask | KeyReleaseMask);
        show();
    }

    ~TestHostWindow()
    {
        if (display != nullptr)
        {
            XDestroyWindow (display, window);
            XCloseDisplay (display);
        }
    }

    bool isOpen() const noexcept { return display != nullptr; }
    void* getNativeHandle() const noexcept { return reinterpret_cast<void*> (window); }

    void show()
    {
        XMapWindow (display, window);
        XSync (display, False);
    }
    void hide()
    {
        XUnmapWindow (display, window);
        XSync (display, False);
    }

    struct Key
    {
        unsigned long symbol;
        unsigned int state;
        bool press;
    };

    // The keys that reached the window since the last call.
    std::vector<Key> takeKeys()
    {
        std::vector<Key> keys;
        XSync (display, False);

        while (XPending (display) > 0)
        {
            XEvent event;
            XNextEvent (display, &event);

            if (event.type == 2 /* X's KeyPress */ || event.type == KeyRelease)
                keys.push_back ({ XLookupKeysym (&event.xkey, 0), event.xkey.state, event.type == 2 });
        }

        return keys;
    }

private:
    Display* display = nullptr;
    Window window = 0;
};
} // namespace EditorTestSupport
