#include "plugin/standalone/AudioDeviceLifecycle.h"

AudioDeviceLifecycle::Step AudioDeviceLifecycle::update (const Observation& seen, double nowSeconds) noexcept
{
    const auto running = seen.deviceOpen && seen.callbacksFlowing;
    hasRun = hasRun || running;

    // A device that ran and went away is "lost" while the user's choice still
    // names one; once the user chooses none, there is simply no device.
    if (running)
        state = AudioDeviceState::running;
    else
        state = hasRun && seen.saved != SavedChoice::none ? AudioDeviceState::lost : AudioDeviceState::noDevice;

    Step step { state, Action::none };

    if (seen.deadDevice)
    {
        step.action = Action::closeDeadDevice;
        return step;
    }

    // A device on its way down is going on its own thread (a JACK server's
    // shutdown arrives on one of libjack's): nothing replaces it before it is
    // dead and closed.
    if (seen.deviceStopping)
        return step;

    // A device that is open but has stopped calling back (a server that
    // hangs) is not reopened: opening against a hung server would block.
    // Running a fallback while the chosen device is back: switch to it.
    const auto wantsSaved = seen.saved == SavedChoice::device && seen.savedDeviceListed
                            && ! (seen.deviceOpen && seen.runningSavedDevice);
    const auto wantsDefault = seen.saved == SavedChoice::nothing && seen.savedDeviceListed && ! seen.deviceOpen;

    if ((wantsSaved || wantsDefault) && nowSeconds - lastOpenAttemptSeconds >= retrySeconds)
    {
        lastOpenAttemptSeconds = nowSeconds;
        step.action = wantsSaved ? Action::openSavedDevice : Action::openDefaultDevice;
    }

    return step;
}
