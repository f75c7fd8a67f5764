// "Общий график": the studies running (or last run) on the first two analysers
// on one chart, in the colours of their live charts, with the comparison grid below.
#pragma once

#include <QCheckBox>
#include <QWidget>

#include "app/app_context.h"
#include "charts/chart_view.h"
#include "charts/indicator_grid.h"

namespace torvel::app {

class StudyRun;
class StudyRunSet;

class CombinedChartPage : public QWidget {
  public:
    // Slots of the chart and its grid: the set's first analysers.
    static constexpr int kSlots = 2;

    CombinedChartPage(AppContext& context, StudyRunSet& runs, QWidget* parent = nullptr);

    [[nodiscard]] charts::ChartView* chart() const { return chart_; }
    [[nodiscard]] charts::ComparisonGrid* grid() const { return grid_; }
    // Series of the curve and points of slot n (the set's n-th analyser).
    [[nodiscard]] int curveSeries(int n) const { return curves_[static_cast<std::size_t>(n - 1)]; }
    [[nodiscard]] int pointSeries(int n) const { return dots_[static_cast<std::size_t>(n - 1)]; }

  private:
    void follow(int n, StudyRun& run);
    void onStarted(int n, const StudyRun& run);
    void refresh(int n, const StudyRun& run);

    AppContext& context_;
    charts::ChartView* chart_;
    charts::ComparisonGrid* grid_;
    QCheckBox* labels_;
    std::array<int, kSlots> curves_{};
    std::array<int, kSlots> dots_{};
};

}  // namespace torvel::app
