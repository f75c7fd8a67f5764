// The characteristic points of a running study on a chart: a point for every
// amplitude the live grid shows, labelled by the point-label rule.
#pragma once

#include "charts/chart_view.h"
#include "core/indicators.h"

namespace torvel::charts {

void showLivePoints(ChartView& chart, int series, const IndicatorCells& cells, char sep, bool labelsVisible);

}  // namespace torvel::charts
