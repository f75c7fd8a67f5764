// The pens of a study run's live curve as the charts draw and edit them.
#pragma once

#include <QColor>
#include <QPen>

#include "app/session_names.h"

namespace torvel::app {

[[nodiscard]] QPen curvePen(const StudyRun& run);
[[nodiscard]] QColor pointColour(const StudyRun& run);
void setCurvePen(StudyRun& run, const QPen& pen);
void setPointColour(StudyRun& run, const QColor& colour);

}  // namespace torvel::app
