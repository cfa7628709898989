/*
 * Puts the engine's stored result back to its default value.
 */
#include "analysis/TempoEngine.h"

namespace tonlark
{

void TempoEngine::reset() noexcept
{
    // Only the result is replaced; persistentHypothesisEnabled keeps its setting across a reset.
    result = {};
}

void TempoEngine::registerTap (double, uint64_t) noexcept {}
void TempoEngine::registerSamplePulse (double, double, int, TempoTimestampSource, uint64_t) noexcept {}
void TempoEngine::primeNextSamplePulse (double, double, int, TempoTimestampSource, uint64_t) noexcept {}
void TempoEngine::update (double, uint64_t) noexcept {}

} // namespace tonlark
