// "Общий график": the studies running (or last run) on both analysers on one
// chart, in the colours of their live charts, with the comparison grid below.
#pragma once

#include <QCheckBox>
#include <QWidget>

#include "app/app_context.h"
#include "charts/chart_view.h"
#include "charts/indicator_grid.h"

namespace torvel::app {

class StudyRuns;

class CombinedChartPage : public QWidget {
  public:
    CombinedChartPage(AppContext& context, StudyRuns& runs, QWidget* parent = nullptr);

    [[nodiscard]] charts::ChartView* chart() const { return chart_; }
    [[nodiscard]] charts::ComparisonGrid* grid() const { return grid_; }
    // Series of analyser n's curve and points.
    [[nodiscard]] int curveSeries(int n) const { return curves_[static_cast<std::size_t>(n - 1)]; }
    [[nodiscard]] int pointSeries(int n) const { return dots_[static_cast<std::size_t>(n - 1)]; }

  private:
    void onStarted(int n);
    void refresh(int n);

    AppContext& context_;
    StudyRuns& runs_;
    charts::ChartView* chart_;
    charts::ComparisonGrid* grid_;
    QCheckBox* labels_;
    std::array<int, 2> curves_{};
    std::array<int, 2> dots_{};
};

}  // namespace torvel::app
