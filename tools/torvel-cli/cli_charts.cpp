#include "cli_charts.h"

#include "charts/pens.h"
#include "charts/stored_chart.h"
#include "cli_common.h"

namespace torvel::cli {

void drawStoredChart(charts::ChartView& chart, const reports::StoredSet& set, const ConfSettings& conf,
                     char sep, double cursor) {
    charts::addStoredSeries(
        chart, [&conf](int n) { return charts::settingsPen(conf, "Chart", "Series" + std::to_string(n)); });
    chart.setTitle(set.title());
    chart.setXRange(0, 70);
    std::vector<int> drawn;
    for (std::size_t i = 0; i < set.studies.size(); ++i) {
        const auto& v = set.studies[i];
        const int slot = static_cast<int>(i);
        charts::drawStoredStudy(chart, slot, charts::kStoredSlots + slot, v.samples, v.values, v.texts, sep);
        drawn.insert(drawn.end(), {slot, charts::kStoredSlots + slot});
    }
    charts::fitValueAxis(chart, drawn);
    chart.setCursorShown(true);
    chart.setCursorX(cursor);
}

}  // namespace torvel::cli
