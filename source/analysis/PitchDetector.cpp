/*
 * Each step of this analyzer is a no-op, so analyze leaves the AnalysisState as received.
 */
#include "analysis/PitchDetector.h"

namespace tonlark
{

void PitchDetector::prepare (double, int, int) {}
void PitchDetector::reset() {}
void PitchDetector::setAnalysisMode (AnalysisMode) {}
void PitchDetector::analyze (const AudioFrame&, AnalysisState&) {}

} // namespace tonlark
