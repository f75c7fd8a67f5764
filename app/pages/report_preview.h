// The print preview of a printed report: as large as the main window, its pages fitted to
// the window's width, with a button of its own that closes it.
#pragma once

#include <QString>
#include <QWidget>

#include "charts/chart_view.h"
#include "reports/stored_report.h"

namespace torvel::app {

// Opens the preview (modal) of `input`; the printer's document is named `document`.
void previewReport(const reports::ReportInput& input, const QString& title, const QString& document,
                   QWidget* parent);

// The chart's picture for the report with `title` (the chart keeps its own).
[[nodiscard]] QImage reportPicture(charts::ChartView& chart, const QString& title);

}  // namespace torvel::app
