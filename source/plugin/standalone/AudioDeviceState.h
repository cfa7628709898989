#pragma once

// Whether audio reaches the processor, as far as the application can tell.
// A plug-in's host runs the audio (and says nothing about its device), so a
// plug-in always reports hostRuns; the standalone application watches its
// device and reports the other three.
enum class AudioDeviceState : int
{
    hostRuns = 0, // in a host: nothing to say
    running, // the application's device delivers audio
    noDevice, // none chosen, or the chosen one was not there at the start
    lost // the device that ran went away; the application reopens it once it is back
};
