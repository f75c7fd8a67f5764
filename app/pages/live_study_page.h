// "Новое исследование " and "Новое исследование 2": one page class built for
// each analyser. The live chart with its characteristic points (and, where the
// kind has it, the patient's norm curve behind it), the live indicator grid, and
// the buttons that drive the analyser's study run.
#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>

#include "app/app_context.h"
#include "app/session_names.h"
#include "charts/chart_view.h"
#include "charts/indicator_grid.h"

namespace torvel::app {

class LiveStudyPage : public QWidget {
  public:
    // The page of analyser `analyser` of the set.
    LiveStudyPage(AppContext& context, StudyRunSet& runs, int analyser, QWidget* parent = nullptr);

    [[nodiscard]] charts::ChartView* chart() const { return chart_; }
    [[nodiscard]] charts::LiveIndicatorGrid* grid() const { return grid_; }
    // Series of the chart: the live curve, its points, the norm curve and its points (-1 without).
    [[nodiscard]] int curveSeries() const { return curve_; }
    [[nodiscard]] int pointSeries() const { return dots_; }
    [[nodiscard]] int normCurveSeries() const { return normCurve_; }
    [[nodiscard]] int normPointSeries() const { return normDots_; }

  private:
    QWidget* buildControls();
    QWidget* buildGridPanel();
    void bindMenu();
    void onStarted();
    void applyControls();
    void refreshPoints();
    void drawNorm();
    void clearNorm();
    void showIdleNorms();
    void setLabelsShown(bool shown);
    void setupChart();
    [[nodiscard]] QString name(const char* base) const;

    AppContext& context_;
    StudyRunSet& runs_;
    StudyRun& run_;
    const AnalyserKind& kind_;
    int n_;
    charts::ChartView* chart_ = nullptr;
    charts::LiveIndicatorGrid* grid_ = nullptr;
    charts::LiveIndicatorGrid* compact_ = nullptr;
    int curve_ = -1;
    int dots_ = -1;
    int normCurve_ = -1;
    int normDots_ = -1;
    QPushButton* start_ = nullptr;
    QPushButton* pause_ = nullptr;
    QPushButton* resume_ = nullptr;
    QPushButton* stop_ = nullptr;
    QLabel* current_ = nullptr;
    QLabel* initial_ = nullptr;
    QLabel* missing_ = nullptr;
    QLabel* storeProblem_ = nullptr;
    QCheckBox* labels_ = nullptr;
    QCheckBox* normSwitch_ = nullptr;
};

}  // namespace torvel::app
