// "Общий график": the studies running (or last run) on every analyser on one
// chart, in the colours of their live charts, with the comparison grid below.
#pragma once

#include <QCheckBox>
#include <QWidget>

#include <vector>

#include "app/app_context.h"
#include "app/session_names.h"
#include "charts/chart_view.h"
#include "charts/indicator_grid.h"

namespace torvel::app {

class CombinedChartPage : public QWidget {
  public:
    // The chart and its grid hold a slot per analyser of the set, and never fewer than two:
    // with one analyser the page is the two-analyser page.
    static constexpr int kMinSlots = 2;

    CombinedChartPage(AppContext& context, StudyRunSet& runs, QWidget* parent = nullptr);

    [[nodiscard]] charts::ChartView* chart() const { return chart_; }
    [[nodiscard]] charts::ComparisonGrid* grid() const { return grid_; }
    [[nodiscard]] int slotCount() const { return static_cast<int>(curves_.size()); }
    // Series of the curve and points of slot n (the set's n-th analyser).
    [[nodiscard]] int curveSeries(int n) const { return curves_.at(static_cast<std::size_t>(n - 1)); }
    [[nodiscard]] int pointSeries(int n) const { return dots_.at(static_cast<std::size_t>(n - 1)); }

  private:
    void follow(int n, StudyRun& run);
    void onStarted(int n, const StudyRun& run);
    void refresh(int n, const StudyRun& run);
    // Each curve in a colour apart from those of the curves before it.
    void keepCurvesApart();

    AppContext& context_;
    charts::ChartView* chart_;
    charts::ComparisonGrid* grid_;
    QCheckBox* labels_;
    std::vector<int> curves_;
    std::vector<int> dots_;
};

}  // namespace torvel::app
