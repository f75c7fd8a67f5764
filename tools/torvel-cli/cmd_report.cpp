// torvel-cli report: the printed report of stored studies as on "Графики", as a PDF file.
#include <algorithm>
#include <cmath>
#include <iostream>

#include "charts/chart_view.h"
#include "cli_charts.h"
#include "cli_common.h"
#include "commands.h"
#include "core/conf_settings.h"
#include "reports/stored_report.h"

namespace torvel::cli {

namespace {

constexpr const char* kReportUsage =
    "torvel-cli report [--home ПАПКА] --study ID [--study ID ...] --pdf ФАЙЛ";
constexpr double kCursor = 45;

}  // namespace

int runReport(ArgList args) {
    const auto folder = takeProgramFolder(args);
    const auto studyTexts = args.takeAll("--study");
    const auto pdf = args.take("--pdf");
    std::vector<std::string> rest;
    if (!onlyPositionals(args, 0, kReportUsage, rest)) {
        return kExitUsage;
    }
    const auto parsed = parseStudyIds(studyTexts);
    if (!parsed) {
        return kExitUsage;
    }
    const QList<qint64>& ids = *parsed;
    if (ids.isEmpty() || ids.size() > reports::kMaxShownStudies || !pdf) {
        std::cerr << "Укажите от 1 до " << reports::kMaxShownStudies
                  << " исследований и файл.\nИспользование: " << kReportUsage << "\n";
        return kExitUsage;
    }
    const ConfSettings conf = readConfSettings(folder).conf;
    const NamesTable names = readNamesTable(folder);
    const auto database = openProgramDatabase(folder);
    // Each study judged by its own patient's norm row.
    const auto set = reports::loadStoredSet(*database, ids, names, kSep);
    if (set.studies.empty()) {
        std::cerr << "Ни одного из исследований нет в базе данных\n";
        return kExitFailure;
    }
    // A report that quietly leaves out a study asked for would pass for a whole one.
    std::string missing;
    for (const qint64 id : ids) {
        const bool found =
            std::any_of(set.studies.begin(), set.studies.end(), [id](const auto& v) { return v.id == id; });
        if (!found) {
            missing += (missing.empty() ? "" : ", ") + std::to_string(id);
        }
    }
    if (!missing.empty()) {
        std::cerr << "Нет в базе данных исследований: " << missing << ". Отчёт не записан.\n";
        return kExitFailure;
    }

    charts::ChartView chart;
    drawStoredChart(chart, set, conf, kSep, kCursor);
    reports::ReportInput input{set, names, {}, QStringLiteral("45,0"), {}, {}, kSep};
    const long j = std::lround(kCursor * 10);
    for (std::size_t i = 0; i < set.studies.size(); ++i) {
        const auto& v = set.studies[i];
        input.pens.push_back(chart.pen(static_cast<int>(i)));
        input.cursorValues.push_back(j < static_cast<long>(v.samples.size())
                                         ? QString::number(v.samples[static_cast<std::size_t>(j)])
                                         : QString());
    }
    chart.setTitle(set.title(QFontMetricsF(chart.titleFont()), reports::kChartTitleWidth));
    input.chart = chart.render(
        QSize(reports::kChartPictureWidth, reports::kChartPictureHeight) / reports::kChartPictureScale,
        reports::kChartPictureScale);
    std::string error;
    if (!reports::writeReportPdf(input, *pdf, &error)) {
        std::cerr << error << "\n";
        return kExitFailure;
    }
    std::cout << "Отчёт: исследований " << set.studies.size() << ", страниц "
              << reports::reportPageCount(input) << ", файл " << *pdf << "\n";
    return kExitOk;
}

}  // namespace torvel::cli
