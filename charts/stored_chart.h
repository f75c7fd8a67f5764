// A stored study drawn on a chart: its curve (sample i at i / 10 minutes) and
// those of its seven characteristic points whose values show, labelled by the
// point-label rule against the points the study row holds.
#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <vector>

#include "charts/chart_view.h"
#include "core/indicators.h"

namespace torvel::charts {

void drawStoredStudy(ChartView& chart, int lineSeries, int pointSeries,
                     const std::vector<std::uint16_t>& samples, const IndicatorFields& values,
                     const std::array<QString, kSlotCount>& texts, char sep);

// The value axis from 0 to at least 1000, grown in hundreds to hold every point of `series`.
void fitValueAxis(ChartView& chart, const std::vector<int>& series);
// Both axes from 0 to what `series` hold: time to the next ten minutes, values to the next hundred
// with room above the highest point, so a curve opened from a file is neither cut nor squeezed.
void fitAxes(ChartView& chart, const std::vector<int>& series);

// The series of the stored-study chart: 50 lines, then their 50 point series.
inline constexpr int kStoredSlots = 50;
// A chart with the 50 line and 50 point series and the stored pens `penOf(n)` (n = 1..50).
template <typename PenOf>
void addStoredSeries(ChartView& chart, PenOf penOf) {
    for (int n = 1; n <= kStoredSlots; ++n) {
        (void)chart.addLine(penOf(n));
    }
    for (int n = 1; n <= kStoredSlots; ++n) {
        (void)chart.addPoints(penOf(n).color());
    }
}

}  // namespace torvel::charts
