#include "charts/live_points.h"

#include "charts/point_labels.h"
#include "core/number_text.h"

namespace torvel::charts {

void showLivePoints(ChartView& chart, int series, const IndicatorCells& cells, char sep, bool labelsVisible) {
    const LivePoints refs(cells, sep);
    std::vector<QPointF> points;
    QStringList texts;
    for (const auto& p : livePoints(cells)) {
        if (p) {
            points.emplace_back(p->x, p->y);
            // Without a match the label is the value itself.
            texts << QString::fromStdString(
                pointLabel(p->x, p->y, refs, sep).value_or(generalText(p->y, sep)));
        }
    }
    chart.setData(series, points);
    chart.setLabels(series, texts);
    chart.setLabelsVisible(series, labelsVisible);
}

}  // namespace torvel::charts
