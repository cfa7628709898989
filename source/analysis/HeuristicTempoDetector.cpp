#include "analysis/HeuristicTempoDetector.h"

namespace tonlark
{

void HeuristicTempoDetector::prepare (double, int, int) {}
void HeuristicTempoDetector::reset() {}
void HeuristicTempoDetector::setTempoAnalysisFilterSettings (bool, float, bool, float) {}
void HeuristicTempoDetector::setSpectralLiftSettings (bool, int, float) {}

TempoDetectorOutput HeuristicTempoDetector::process (const AudioFrame&, AnalysisState&, double, double)
{
    return {};
}

} // namespace tonlark
