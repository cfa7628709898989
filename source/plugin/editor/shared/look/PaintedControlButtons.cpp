/*
 * Builds one invisible button for each possible keyboard target up front, then has update() match
 * them to the targets present now, moving and showing those and hiding the rest. Buttons are
 * matched by their hit, which never changes, and a press hands that hit to the callback.
 */
#include "plugin/editor/shared/look/PaintedControlButtons.h"

#include "plugin/editor/shared/look/KorvaneLookAndFeel.h"

class PaintedControlButtons::StandIn final : public juce::Button
{
public:
    explicit StandIn (const Target& t)
        : juce::Button (t.title)
        , hit (t.hit)
    {
        setInterceptsMouseClicks (false, false);
        setWantsKeyboardFocus (true);
        // Copying has no on/off state. For the others a click does not flip the toggle by itself;
        // the state comes from the target in describe().
        setToggleable (hit.action != EditorHotZones::Action::copyTempo);
        describe (t);
    }

    void describe (const Target& t)
    {
        if (getTitle() != t.title || getDescription() != t.description)
        {
            setButtonText (t.title);
            setAccessibleText (*this, t.title, t.description);
        }

        // Without dontSendNotification a change of state would count as a click and run the press
        // callback.
        if (isToggleable())
            setToggleState (t.on, juce::dontSendNotification);
    }

    bool isFor (const EditorHotZones::Hit& h) const noexcept { return h.action == hit.action && h.stringIndex == hit.stringIndex; }

    // The card paints the control; the window paints the focus ring.
    void paintButton (juce::Graphics&, bool, bool) override {}

    const EditorHotZones::Hit hit;
};

PaintedControlButtons::PaintedControlButtons (juce::Component& parent, std::function<void (const EditorHotZones::Hit&)> press)
{
    for (const auto& t : EditorHotZones::getEveryKeyboardTarget())
    {
        auto button = std::make_unique<StandIn> (t);
        // The hit and the callback are captured by copy, because t does not outlast its turn of
        // the loop.
        button->onClick = [press, hit = t.hit]
        { press (hit); };
        // Added hidden; update() shows it once its target is present.
        parent.addChildComponent (*button);
        buttons.push_back (std::move (button));
    }
}

PaintedControlButtons::~PaintedControlButtons()
{
    for (auto& b : buttons)
        if (auto* parent = b->getParentComponent())
            parent->removeChildComponent (b.get());
}

void PaintedControlButtons::update (const std::vector<Target>& targets, const TonlarkEditorLayout::DesignMapping& mapping)
{
    for (auto& b : buttons)
    {
        const Target* target = nullptr;

        for (const auto& t : targets)
            if (b->isFor (t.hit))
                target = &t;

        if (target == nullptr)
        {
            b->setVisible (false);
            continue;
        }

        b->describe (*target);
        b->setBounds (mapping.toLocal (target->bounds));
        b->setVisible (true);
    }
}

std::vector<juce::Component*> PaintedControlButtons::getButtons() const
{
    std::vector<juce::Component*> all;

    for (const auto& b : buttons)
        all.push_back (b.get());

    return all;
}
