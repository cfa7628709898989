// The LV2 plug-in's play head, in place of the one JUCE 7.0.5's LV2 wrapper
// brings along. CMake puts it into the wrapper's copy, inside the wrapper's
// namespace, where JUCE's class stood (cmake/TonlarkPluginWrappers.cmake).
//
// JUCE's play head forgets the position at the start of every block and knows
// one only in a block that carries a time:Position. A host may send one only
// when the transport changes (Ardour does), so nearly every block had no
// transport at all. This one keeps the host's last position and moves it on
// between messages (LV2TransportCarry), and reads the beat within the bar
// that hosts send in place of a running beat.
//
// The class keeps JUCE's name and the interface the wrapper uses; the
// wrapper calls beginBlock() where it called invalidate().

class PlayHead : public AudioPlayHead
{
public:
    PlayHead (LV2_URID_Map mapFeatureIn, double sampleRateIn)
        : parser (mapFeatureIn)
        , sampleRate (sampleRateIn)
        , carry (sampleRateIn)
    {
    }

    void beginBlock (uint32_t numSamples)
    {
        carry.beginBlock (numSamples);
        publish();
    }

    void readNewInfo (const LV2_Atom_Event* event)
    {
        if (event->body.type != mLV2_ATOM__Object && event->body.type != mLV2_ATOM__Blank)
            return;

        const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);

        if (object->body.otype != mLV2_TIME__Position)
            return;

        const LV2_Atom* frame = nullptr;
        const LV2_Atom* speed = nullptr;
        const LV2_Atom* bar = nullptr;
        const LV2_Atom* barBeat = nullptr;
        const LV2_Atom* beat = nullptr;
        const LV2_Atom* beatUnit = nullptr;
        const LV2_Atom* beatsPerBar = nullptr;
        const LV2_Atom* beatsPerMinute = nullptr;

        LV2_Atom_Object_Query query[] { { mLV2_TIME__frame, &frame },
                                        { mLV2_TIME__speed, &speed },
                                        { mLV2_TIME__bar, &bar },
                                        { mLV2_TIME__barBeat, &barBeat },
                                        { mLV2_TIME__beat, &beat },
                                        { mLV2_TIME__beatUnit, &beatUnit },
                                        { mLV2_TIME__beatsPerBar, &beatsPerBar },
                                        { mLV2_TIME__beatsPerMinute, &beatsPerMinute },
                                        LV2_ATOM_OBJECT_QUERY_END };

        lv2_atom_object_query (object, query);

        tonlark::LV2TimePosition message;
        message.frame = number (frame);
        message.speed = number (speed);
        message.bar = number (bar);
        message.barBeat = number (barBeat);
        message.beat = number (beat);
        message.beatUnit = number (beatUnit);
        message.beatsPerBar = number (beatsPerBar);
        message.beatsPerMinute = number (beatsPerMinute);

        carry.receive (message, event->time.frames);
        publish();
    }

    Optional<PositionInfo> getPosition() const override { return info; }

private:
    std::optional<double> number (const LV2_Atom* atom) const
    {
        if (const auto parsed = parser.parseNumericAtom<double> (atom))
            return *parsed;

        return std::nullopt;
    }

    template <typename T>
    static Optional<T> optional (const std::optional<T>& value)
    {
        return value.has_value() ? Optional<T> (*value) : Optional<T>();
    }

    // The carried position as JUCE's plug-in code reads it.
    void publish()
    {
        const auto& carried = carry.getPosition();

        if (! carried.has_value())
        {
            info = nullopt;
            return;
        }

        const auto& p = *carried;
        PositionInfo next;
        next.setIsPlaying (tonlark::LV2TransportCarry::isPlaying (p));
        next.setBpm (optional (p.beatsPerMinute));
        next.setPpqPosition (optional (tonlark::LV2TransportCarry::quarterNotes (p)));
        next.setPpqPositionOfLastBarStart (optional (tonlark::LV2TransportCarry::barStartQuarterNotes (p)));

        if (p.bar.has_value())
            next.setBarCount (static_cast<int64_t> (std::floor (*p.bar)));

        if (p.beatsPerBar.has_value() && p.beatUnit.has_value())
            next.setTimeSignature (TimeSignature { (int) std::lround (*p.beatsPerBar), (int) std::lround (*p.beatUnit) });

        if (p.frame.has_value())
        {
            const auto frames = static_cast<int64_t> (std::floor (*p.frame));
            next.setTimeInSamples (frames);
            next.setTimeInSeconds (static_cast<double> (frames) / sampleRate);
        }

        info = next;
    }

    lv2_shared::NumericAtomParser parser;
    double sampleRate;
    tonlark::LV2TransportCarry carry;
    Optional<PositionInfo> info;

#define X(str) const LV2_URID m##str = parser.map (str);
    X (LV2_ATOM__Blank)
    X (LV2_ATOM__Object)
    X (LV2_TIME__Position)
    X (LV2_TIME__beat)
    X (LV2_TIME__barBeat)
    X (LV2_TIME__beatUnit)
    X (LV2_TIME__beatsPerBar)
    X (LV2_TIME__beatsPerMinute)
    X (LV2_TIME__frame)
    X (LV2_TIME__speed)
    X (LV2_TIME__bar)
#undef X

    JUCE_LEAK_DETECTOR (PlayHead)
};
