// The file commands of analyser 1's live chart ("Файл" menu): its curve saved as
// a worksheet, the chart saved as a JPEG picture, and a worksheet's curve opened
// onto it and stored as a study of a patient.
#pragma once

#include <QObject>

#include "app/app_context.h"
#include "app/session_names.h"
#include "charts/chart_view.h"
#include "charts/indicator_grid.h"

namespace torvel::app {

// The printed report of a run's running (or last) study: its chart and its column of indicators,
// in the print preview, from which it goes to a printer.
void printLiveReport(AppContext& context, const StudyRun& run, charts::ChartView& chart,
                     const charts::LiveIndicatorGrid& grid, QWidget* parent);

// Saves the points of a chart's series as a curve worksheet, asking for the file under `title`.
void saveCurveSheet(AppContext& context, QWidget* parent, const charts::ChartView& chart, int series,
                    const QString& title);

class LiveChartFiles : public QObject {
  public:
    // `page` is the live page of the set's first analyser, `curve` and `dots` its chart's curve and point
    // series.
    LiveChartFiles(AppContext& context, StudyRunSet& runs, charts::ChartView& chart, int curve, int dots,
                   QWidget* page);

    // "Сохранить график нового исследования в формате Excel".
    void saveExcel();
    // "Сохранить график нового исследования в формате JPG".
    void saveJpeg();
    // "Открыть график Excel".
    void openExcel();
    // "Открыть график": a chart file of the program (*.tvchart) in place of the chart's curve and points.
    void openChart();

  private:
    void showPage();
    // The file's bytes through a temporary file renamed into place; false after telling why.
    bool write(const QString& file, const QByteArray& bytes);

    AppContext& context_;
    StudyRunSet& runs_;
    charts::ChartView& chart_;
    int curve_;
    int dots_;
    QWidget* page_;
};

}  // namespace torvel::app
