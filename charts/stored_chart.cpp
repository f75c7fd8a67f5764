#include "charts/stored_chart.h"

#include <algorithm>
#include <cmath>

#include "charts/point_labels.h"

namespace torvel::charts {

namespace {

// Amplitude and time slots of A0..A6 (A0 at time 0); the points after A1 are not plotted at "0".
struct PointFields {
    int amplitude;
    int time;  // 0: at time 0
    bool zeroHides;
};
constexpr PointFields kPoints[7] = {{1, 0, false},  {2, 3, false},  {5, 6, true},  {8, 9, true},
                                    {11, 12, true}, {14, 15, true}, {18, 19, true}};

}  // namespace

void drawStoredStudy(ChartView& chart, int lineSeries, int pointSeries,
                     const std::vector<std::uint16_t>& samples, const IndicatorFields& values,
                     const std::array<QString, kSlotCount>& texts, char sep) {
    std::vector<QPointF> line;
    line.reserve(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        line.emplace_back(static_cast<double>(i) / 10.0, samples[i]);
    }
    chart.setData(lineSeries, line);

    ExactPoints refs;
    std::vector<QPointF> dots;
    for (std::size_t p = 0; p < 7; ++p) {
        const auto& f = kPoints[p];
        refs.amplitude[p] = values[static_cast<std::size_t>(f.amplitude - 1)].value_or(0);
        refs.time[p] = f.time == 0 ? 0 : values[static_cast<std::size_t>(f.time - 1)].value_or(0);
        const QString& text = texts[static_cast<std::size_t>(f.amplitude - 1)];
        if (!text.isEmpty() && !(f.zeroHides && text == QStringLiteral("0"))) {
            dots.emplace_back(refs.time[p], refs.amplitude[p]);
        }
    }
    chart.setData(pointSeries, dots);
    QStringList labels;
    for (const QPointF& d : dots) {
        const auto label = pointLabel(d.x(), d.y(), refs, sep);
        labels << (label ? QString::fromStdString(*label) : QString());
    }
    chart.setLabels(pointSeries, labels);
}

void fitValueAxis(ChartView& chart, const std::vector<int>& series) {
    double top = 1000;
    for (const int s : series) {
        for (int i = 0; i < chart.pointCount(s); ++i) {
            top = std::max(top, chart.point(s, i).y());
        }
    }
    chart.setYRange(0, std::ceil(top / 100) * 100);
}

void fitAxes(ChartView& chart, const std::vector<int>& series) {
    // A plateau on the top edge would run along the frame under the title.
    constexpr double kHeadroom = 1.05;
    double right = 0;
    double top = 0;
    for (const int s : series) {
        for (int i = 0; i < chart.pointCount(s); ++i) {
            const QPointF p = chart.point(s, i);
            right = std::max(right, p.x());
            top = std::max(top, p.y());
        }
    }
    chart.restoreZoom();
    chart.setXRange(0, std::max(1.0, std::ceil(right / 10)) * 10);
    chart.setYRange(0, std::max(1.0, std::ceil(top * kHeadroom / 100)) * 100);
}

}  // namespace torvel::charts
