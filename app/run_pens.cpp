#include "app/run_pens.h"

#include "charts/pens.h"
#include "session/study_run.h"

namespace torvel::app {

QPen curvePen(const StudyRun& run) {
    return charts::penOf(run.curvePen());
}

QColor pointColour(const StudyRun& run) {
    return charts::colourOf(run.pointColour());
}

void setCurvePen(StudyRun& run, const QPen& pen) {
    run.setCurvePen(charts::storedPen(pen));
}

void setPointColour(StudyRun& run, const QColor& colour) {
    run.setPointColour(charts::colourValue(colour));
}

}  // namespace torvel::app
