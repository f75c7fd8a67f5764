// The printed report of the stored-study chart: the chart's picture and a table
// of fourteen indicators with one column per shown study (five on the first
// page, ten on each further one), out-of-norm values in red. One template
// (reports/templates/stored_report.html) lays it out for PDF, preview and printer;
// report_layout.h sizes each page's table so that it never spills onto the next.
#pragma once

#include <QImage>
#include <QPagedPaintDevice>
#include <QPen>
#include <QString>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "core/names_table.h"
#include "reports/stored_set.h"

namespace torvel::reports {

// Indicator slots in the printed order: the first fourteen are the table's rows.
inline constexpr std::array<int, kSlotCount> kPrintedOrder = {1,  2,  3,  4,  7, 9, 10, 11, 12, 13,
                                                              15, 16, 17, 20, 8, 5, 6,  14, 18, 19};
inline constexpr int kPrintedRows = 14;
// The chart's picture in the report: drawn at a half of its pixels' size and twice as sharp, so that
// its labels print at their own type size.
inline constexpr int kChartPictureWidth = 1200;
inline constexpr int kChartPictureHeight = 800;
inline constexpr int kChartPictureScale = 2;
// The width of one line of the chart's title in the picture, at its drawn size.
inline constexpr int kChartTitleWidth = kChartPictureWidth / kChartPictureScale - 20;

// Pages by the number of shown studies: 1 up to 5, then one more for every further ten, at most 6.
// Each page holds its studies' whole table (see report_layout.h).
[[nodiscard]] int reportPages(int studies);
// The studies (0-based, end excluded) whose columns page `page` (0-based) holds.
[[nodiscard]] std::pair<int, int> studiesOnPage(int page);

struct ReportInput {
    const StoredSet& set;
    const NamesTable& names;
    std::vector<QPen> pens;             // each study's line
    QString cursorTime;                 // "45,0"
    std::vector<QString> cursorValues;  // each study's value under the cursor
    QImage chart;                       // kChartPictureWidth × kChartPictureHeight, kChartPictureScale
    char sep = ',';
};

// The report as HTML, its pages separated by page breaks; the chart's picture is "torvel:chart".
[[nodiscard]] QString reportHtml(const ReportInput& input);
// Lays the report out on a printer or PDF writer (margins of its own); the number of pages.
int printReport(const ReportInput& input, QPagedPaintDevice& device);
// The number of pages of the report on A4, as writeReportPdf prints it.
[[nodiscard]] int reportPageCount(const ReportInput& input);
// A4 PDF with its fonts embedded; false with `error` (in Russian).
bool writeReportPdf(const ReportInput& input, const std::filesystem::path& file, std::string* error);

}  // namespace torvel::reports
