// The import of a curve worksheet as a study of analyser 1: the first point at
// X = 0, every point through the live indicator pass as after a received
// sample, the amplitudes rounded into the study's curve.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/indicators.h"
#include "core/study_record.h"
#include "reports/curve_sheet.h"

namespace torvel::reports {

struct ImportedCurve {
    std::vector<CurvePoint> points;  // as plotted: the first at X = 0
    IndicatorFields fields;          // what the stored study gets (D01..D20)
    Blob blob;                       // the study's curve: each amplitude rounded to a whole number
    // An amplitude the curve cannot hold, or points not 0.1 minute apart (in Russian);
    // nothing else is set then.
    std::string error;
};

// Runs the live pass of analyser 1 over the points, one point at a time; the
// engine's live display of analyser 1 (`cells`) shows the last pass, and
// `afterPoint` (if given) is called after each point's pass with its index.
[[nodiscard]] ImportedCurve importCurve(std::vector<CurvePoint> points, IndicatorEngine& engine,
                                        IndicatorCells& cells,
                                        const std::function<void(std::size_t)>& afterPoint = {});

}  // namespace torvel::reports
