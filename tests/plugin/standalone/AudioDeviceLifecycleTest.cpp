// The standalone application's audio device from start to quit, as
// decisions: what the window says and what is done, for sequences of what
// the watcher sees. No device, no message loop.
#include "plugin/standalone/AudioDeviceLifecycle.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <vector>

namespace
{
using Lifecycle = AudioDeviceLifecycle;
using Saved = Lifecycle::SavedChoice;
using Action = Lifecycle::Action;
using State = AudioDeviceState;

// What the watcher sees, in short.
Lifecycle::Observation runningChosen() { return { true, false, true, Saved::device, true, true }; }
// The only observation with the second flag set, and the one the cases answer with
// closeDeadDevice.
Lifecycle::Observation deadDevice() { return { false, true, false, Saved::device, false, false }; }
// The values are positional, so their order must match the fields of Observation; the seventh is
// left at its default here.
Lifecycle::Observation waiting (bool listed) { return { false, false, false, Saved::device, false, listed }; }
// Same as waiting (true) but for the seventh value, and that alone turns openSavedDevice into no
// action.
Lifecycle::Observation stopping() { return { false, false, false, Saved::device, false, true, true }; }
// Differs from runningChosen only in the third flag: the state becomes lost, yet nothing is closed
// or opened.
Lifecycle::Observation stalled() { return { true, false, false, Saved::device, true, true }; }
// Differs from nothingSaved (false) only in the saved choice; after a loss it turns the state from
// lost to noDevice.
Lifecycle::Observation choseNone() { return { false, false, false, Saved::none, false, false }; }
// With nothing saved, a listed device leads to openDefaultDevice, where a saved choice leads to
// openSavedDevice.
Lifecycle::Observation nothingSaved (bool anyListed) { return { false, false, false, Saved::nothing, false, anyListed }; }
Lifecycle::Observation runningDefault() { return { true, false, true, Saved::nothing, false, true }; }
// Differs from runningChosen in the fifth flag; once the chosen device is listed, the saved one is
// opened although the fallback still runs.
Lifecycle::Observation runningFallback (bool chosenListed) { return { true, false, true, Saved::device, false, chosenListed }; }

// One call of update: what it is shown and when, and the state and action it must answer with.
struct Moment
{
    // Counted from the start of the case, not from the moment before, and rising within it. The
    // retry case depends on this: after an open at 0.0 s, looks at 0.25 s and 0.45 s do nothing
    // and the one at 0.55 s opens again.
    double seconds;
    Lifecycle::Observation seen;
    // Depends on what came before: waiting (false) gives noDevice at the start of a case, but lost
    // once a device has run.
    State expectState;
    Action expectAction;
};

struct LifeCase
{
    const char* what;
    // Order matters, as all the moments of a case go through the same Lifecycle.
    std::vector<Moment> moments;
};

// clang-format off
const LifeCase lifeCases[] = {
    { "the chosen device runs from the start", {
        { 0.0, runningChosen(), State::running, Action::none },
        { 0.3, runningChosen(), State::running, Action::none } } },
    { "its server goes away and comes back", {
        { 0.0, runningChosen(),   State::running, Action::none },
        { 0.3, deadDevice(),      State::lost,    Action::closeDeadDevice },
        { 0.6, waiting (false),   State::lost,    Action::none },
        { 5.0, waiting (true),    State::lost,    Action::openSavedDevice },
        { 5.3, runningChosen(),   State::running, Action::none } } },
    { "a device on its way down is not replaced before it is dead and closed", {
        { 0.0, runningChosen(),   State::running, Action::none },
        { 0.3, stopping(),        State::lost,    Action::none },
        { 0.6, stopping(),        State::lost,    Action::none },
        { 0.9, deadDevice(),      State::lost,    Action::closeDeadDevice },
        { 1.2, waiting (true),    State::lost,    Action::openSavedDevice } } },
    { "a start while the chosen device is not there", {
        { 0.0, waiting (false),   State::noDevice, Action::none },
        { 3.0, waiting (true),    State::noDevice, Action::openSavedDevice },
        { 3.3, runningChosen(),   State::running,  Action::none } } },
    { "an open that fails is tried again, not on every look", {
        { 0.0, waiting (true),    State::noDevice, Action::openSavedDevice },
        { 0.25, waiting (true),   State::noDevice, Action::none },
        { 0.45, waiting (true),   State::noDevice, Action::none },
        { 0.55, waiting (true),   State::noDevice, Action::openSavedDevice } } },
    { "a device that stops calling back is waited for, not reopened", {
        { 0.0, runningChosen(),   State::running, Action::none },
        { 3.0, stalled(),         State::lost,    Action::none },
        { 9.0, stalled(),         State::lost,    Action::none },
        { 9.3, runningChosen(),   State::running, Action::none } } },
    { "the user chooses none while it is lost", {
        { 0.0, runningChosen(),   State::running,  Action::none },
        { 0.3, waiting (false),   State::lost,     Action::none },
        { 0.6, choseNone(),       State::noDevice, Action::none },
        { 9.0, choseNone(),       State::noDevice, Action::none } } },
    { "a first start with no device anywhere, then one appears", {
        { 0.0, nothingSaved (false), State::noDevice, Action::none },
        { 4.0, nothingSaved (true),  State::noDevice, Action::openDefaultDevice },
        { 4.3, runningDefault(),     State::running,  Action::none } } },
    { "a fallback runs while the chosen device is away, then it is back", {
        { 0.0, runningFallback (false), State::running, Action::none },
        { 6.0, runningFallback (true),  State::running, Action::openSavedDevice },
        { 6.3, runningChosen(),         State::running, Action::none } } },
};
// clang-format on

const char* nameOf (Action a)
{
    // Without a default label, compilers that check switches over enums can warn when a new Action
    // has no name here.
    switch (a)
    {
        case Action::none:
            return "none";
        case Action::closeDeadDevice:
            return "closeDeadDevice";
        case Action::openSavedDevice:
            return "openSavedDevice";
        case Action::openDefaultDevice:
            return "openDefaultDevice";
    }

    // Reached only by a value outside the listed actions; it also gives every path a return value.
    return "?";
}
} // namespace

TEST (AudioDeviceLifecycleTest, FollowsTheDeviceAndKeepsTheUsersChoice)
{
    for (const auto& c : lifeCases)
    {
        // Starts afresh for each case, so a device that ran in one can't make the next report lost
        // instead of noDevice.
        Lifecycle lifecycle;

        for (const auto& m : c.moments)
        {
            // Holds until the end of this pass of the loop, so a failure below names its case and
            // moment.
            SCOPED_TRACE (juce::String (c.what) + " at " + juce::String (m.seconds, 1) + " s");
            // The time is passed in, so seconds of waiting are played through without any delay.
            const auto step = lifecycle.update (m.seen, m.seconds);
            EXPECT_EQ (static_cast<int> (step.state), static_cast<int> (m.expectState));
            // Compares the names as text, so a failure shows which action was decided instead of a
            // number.
            EXPECT_STREQ (nameOf (step.action), nameOf (m.expectAction));
            // The stored state must agree with the one just returned, since either can be read.
            EXPECT_EQ (static_cast<int> (lifecycle.getState()), static_cast<int> (m.expectState));
        }
    }
}
