#pragma once

// The Half and Double choices under the tempo: detectors read fast music at
// half speed (and now and then slow music at double), so one click corrects
// the tempo while the analysis goes on. Window-free.
enum class TempoSuggestion
{
    none = 0,
    halfTime = 1,
    doubleTime = 2
};

class TempoHalfDouble
{
public:
    static float getFactor (TempoSuggestion) noexcept;

    struct Context
    {
        bool followingAudio = false;
        bool locked = false;
        float lockedBpm = 0.0f;
        float presentedBaseBpm = 0.0f; // the active result's tempo as the card presents it (0: none now)
    };

    // A click on a choice. The value is always taken from the detector's tempo
    // (or the lock), so clicking Half twice stays at half. A lock is rescaled
    // instead: the new locked tempo is returned (0 when nothing is to lock).
    // Without a tempo on show (no lock, no detector tempo) nothing happens:
    // a click cannot bring back a tempo the music no longer has.
    float adopt (TempoSuggestion, const Context&) noexcept;

    // A detector tempo that moved more than 3.5 % from the one the choice was
    // taken from makes the choice stale; so does a detector with no tempo.
    void dropIfDrifted (float baseTempoBpm) noexcept;
    void clear() noexcept;

    TempoSuggestion getAdopted() const noexcept { return adopted; }
    float getAdoptedBpm() const noexcept { return adopted != TempoSuggestion::none ? adoptedBpm : 0.0f; }

    // The tempo the choices show half and double of: a lock, the adopted
    // tempo or the detector's tempo; 0 (no choices) while the detector has
    // none and nothing is locked.
    float getReferenceBpm (bool locked, float lockedBpm, float baseBpm) const noexcept;

private:
    TempoSuggestion adopted = TempoSuggestion::none;
    float adoptedBpm = 0.0f;
    float adoptedFromBpm = 0.0f;
};
