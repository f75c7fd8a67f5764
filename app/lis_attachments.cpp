#include "app/lis_attachments.h"

#include <QBuffer>
#include <QFile>
#include <QFontMetricsF>
#include <QTemporaryDir>

#include <cmath>

#include "app/pages/report_preview.h"
#include "app/pages/stored_chart_page.h"
#include "charts/chart_view.h"
#include "charts/pens.h"
#include "charts/stored_chart.h"
#include "core/number_text.h"
#include "device/io/log_categories.h"

namespace torvel::app {

namespace {

// "Графики" with one study: its curve in the first stored pen, the value axis grown to hold it, the
// cursor where the page puts it.
struct LisStudyChart {
    reports::StoredSet set;
    charts::ChartView chart;
    LisStudyChart(const db::Database& database, qint64 studyId, const SettingsFiles& settings);
    [[nodiscard]] reports::ReportInput report(const SettingsFiles& settings);
};

std::optional<lis::LisAttachment> lisAttachmentOf(const char* mimeType, const QByteArray& bytes) {
    if (bytes.isEmpty()) {
        return std::nullopt;
    }
    return lis::LisAttachment{mimeType, {bytes.begin(), bytes.end()}};
}

LisStudyChart::LisStudyChart(const db::Database& database, qint64 studyId, const SettingsFiles& settings)
    : set(reports::loadStoredSet(database, {studyId}, settings.names, decimalSeparator())) {
    charts::addStoredSeries(chart, [&](int n) {
        return charts::settingsPen(settings.conf, "Chart", "Series" + std::to_string(n));
    });
    chart.setXRange(0, 70);
    chart.setYRange(0, 1000);
    chart.setTitle(set.title(QFontMetricsF(chart.titleFont()), reports::kChartTitleWidth));
    const bool labels = settings.conf.value("Chart_Grafik_Issled", "Label_Point") != 0;
    std::vector<int> drawn;
    for (std::size_t i = 0; i < set.studies.size(); ++i) {
        const auto& v = set.studies[i];
        const int line = static_cast<int>(i);
        const int points = charts::kStoredSlots + line;
        charts::drawStoredStudy(chart, line, points, v.samples, v.values, v.texts, decimalSeparator());
        chart.setLabelsVisible(points, labels);
        drawn.insert(drawn.end(), {line, points});
    }
    charts::fitValueAxis(chart, drawn);
    chart.setCursorShown(true);
    chart.setCursorX(StoredChartPage::kCursorStart);
}

reports::ReportInput LisStudyChart::report(const SettingsFiles& settings) {
    const char sep = decimalSeparator();
    reports::ReportInput in{set, settings.names, {}, {}, {}, {}, sep};
    in.cursorTime = QString::number(StoredChartPage::kCursorStart, 'f', 1).replace(QLatin1Char('.'), sep);
    const long j = std::lround(StoredChartPage::kCursorStart * 10);
    for (std::size_t i = 0; i < set.studies.size(); ++i) {
        const int line = static_cast<int>(i);
        in.pens.push_back(chart.pen(line));
        in.cursorValues.push_back(
            j < chart.pointCount(line)
                ? QString::fromStdString(generalText(chart.point(line, static_cast<int>(j)).y(), sep))
                : QString());
    }
    in.chart = reportPicture(chart, chart.title());
    return in;
}

// The chart's picture at the report's size as PNG bytes; empty when it could not be encoded.
QByteArray lisCurvePng(LisStudyChart& chart) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!reportPicture(chart.chart, chart.chart.title()).save(&buffer, "PNG")) {
        return {};
    }
    return bytes;
}

// The printed report as PDF bytes; empty with `error` (in Russian) when it could not be written.
QByteArray lisReportPdf(LisStudyChart& chart, const SettingsFiles& settings, std::string* error) {
    const QTemporaryDir dir;
    if (!dir.isValid()) {
        *error = dir.errorString().toStdString();
        return {};
    }
    const QString file = dir.filePath(QStringLiteral("report.pdf"));
    if (!reports::writeReportPdf(chart.report(settings), file.toStdString(), error)) {
        return {};
    }
    QFile pdf(file);
    if (!pdf.open(QIODevice::ReadOnly)) {
        *error = pdf.errorString().toStdString();
        return {};
    }
    return pdf.readAll();
}

}  // namespace

LisSender::AttachmentMaker lisAttachmentMaker(const db::Database& database, const SettingsFiles& settings) {
    return [&database, &settings](qint64 studyId,
                                  LisSettings::Attachment kind) -> std::optional<lis::LisAttachment> {
        if (kind == LisSettings::Attachment::None) {
            return std::nullopt;
        }
        LisStudyChart chart(database, studyId, settings);
        if (chart.set.studies.empty()) {
            return std::nullopt;
        }
        if (kind == LisSettings::Attachment::Curve) {
            return lisAttachmentOf("image/png", lisCurvePng(chart));
        }
        std::string error;
        const QByteArray pdf = lisReportPdf(chart, settings, &error);
        if (pdf.isEmpty()) {
            qCWarning(lcLis) << "study" << studyId << "report:" << error.c_str();
        }
        return lisAttachmentOf("application/pdf", pdf);
    };
}

}  // namespace torvel::app
