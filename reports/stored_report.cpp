#include "reports/stored_report.h"

#include <QBuffer>
#include <QFile>
#include <QPdfWriter>
#include <QTextDocument>
#include <QUrl>

#include "core/number_text.h"
#include "core/safe_file.h"

// The template lives in the library's resources, which a static library must register itself.
static void initReportResources() {
    Q_INIT_RESOURCE(reports);
}

namespace torvel::reports {

namespace {

constexpr int kFirstPageStudies = 5;
constexpr int kFurtherPageStudies = 10;
constexpr int kMaxPages = 6;
// The chart's place on the page, in the document's units (a portrait A4 page is about 700 wide).
constexpr int kChartWidth = 600;
constexpr int kChartHeight = kChartWidth * kChartPictureHeight / kChartPictureWidth;

// The report part and the table part of the shipped template.
std::pair<QString, QString> templateParts() {
    initReportResources();
    QFile file(QStringLiteral(":/reports/stored_report.html"));
    (void)file.open(QIODevice::ReadOnly);
    const QString text = QString::fromUtf8(file.readAll());
    const qsizetype report = text.indexOf(QStringLiteral("<!-- report -->"));
    const qsizetype table = text.indexOf(QStringLiteral("<!-- table -->"));
    return {text.mid(report, table - report), text.mid(table)};
}

QString escaped(const QString& s) {
    return s.toHtmlEscaped();
}

QString studyHead(const ReportInput& in, int study) {
    const auto& v = in.set.studies[static_cast<std::size_t>(study)];
    const QPen pen =
        study < static_cast<int>(in.pens.size()) ? in.pens[static_cast<std::size_t>(study)] : QPen();
    const QString cursor = study < static_cast<int>(in.cursorValues.size())
                               ? in.cursorValues[static_cast<std::size_t>(study)]
                               : QString();
    // The line's colour and width as a rule under the name.
    return QStringLiteral(
               "<th>%1<br>%2<br>%3 %4<br><font color=\"%5\" style=\"font-size: "
               "%6pt;\">━━━━</font><br>%7</th>")
        .arg(escaped(v.surname),
             escaped(QStringList{v.name, v.patronymic}.join(QLatin1Char(' ')).simplified()), escaped(v.date),
             escaped(v.time), pen.color().name())
        .arg(6 + std::min(6, pen.width()))
        .arg(escaped(cursor));
}

QString rows(const ReportInput& in, int first, int last) {
    QString out;
    for (int k = 1; k <= kPrintedRows; ++k) {
        const int slot = kPrintedOrder[static_cast<std::size_t>(k - 1)];
        const auto i = static_cast<std::size_t>(slot - 1);
        QString norm;
        if (in.set.norm) {
            norm = QStringLiteral(" (%1...%2)")
                       .arg(QString::fromStdString(formatValue(in.set.norm->min[i], 2, in.sep)),
                            QString::fromStdString(formatValue(in.set.norm->max[i], 2, in.sep)));
        }
        // Five studies leave room for the names in one line; with ten the names wrap and the values keep
        // theirs.
        const bool wide = last - first > kFirstPageStudies;
        const QString titleStyle = wide ? QStringLiteral(" style=\"font-size: 6pt;\"")
                                        : QStringLiteral(" style=\"white-space: nowrap;\"");
        const QString valueStyle = wide ? QStringLiteral(" style=\"font-size: 6pt;\"") : QString();
        out += QStringLiteral("<tr><td%4>%1</td><td align=\"center\">%2</td><td align=\"center\"%4>%3</td>")
                   .arg(escaped(QString::fromStdString(in.names.row(slot).name)),
                        escaped(QString::fromStdString(in.names.row(slot).designation)), escaped(norm),
                        titleStyle);
        for (int s = first; s < last; ++s) {
            const auto& v = in.set.studies[static_cast<std::size_t>(s)];
            const QString text =
                v.red[i] ? QStringLiteral("<font color=\"#FF0000\">%1</font>").arg(escaped(v.texts[i]))
                         : escaped(v.texts[i]);
            out += QStringLiteral("<td align=\"center\"%2>%1</td>").arg(text, valueStyle);
        }
        out += QStringLiteral("</tr>\n");
    }
    return out;
}

}  // namespace

int reportPages(int studies) {
    if (studies <= kFirstPageStudies) {
        return 1;
    }
    return std::min(kMaxPages,
                    1 + (studies - kFirstPageStudies + kFurtherPageStudies - 1) / kFurtherPageStudies);
}

std::pair<int, int> studiesOnPage(int page) {
    if (page == 0) {
        return {0, kFirstPageStudies};
    }
    const int first = kFirstPageStudies + (page - 1) * kFurtherPageStudies;
    return {first, first + kFurtherPageStudies};
}

QString reportHtml(const ReportInput& in) {
    const auto [report, table] = templateParts();
    const int shown = static_cast<int>(in.set.studies.size());
    QString tables;
    for (int page = 0; page < reportPages(shown); ++page) {
        auto [first, last] = studiesOnPage(page);
        last = std::min(last, shown);
        QString heads;
        for (int s = first; s < last; ++s) {
            heads += studyHead(in, s);
        }
        // Ten studies share the page by fixed widths; five are laid out by their contents.
        const bool wide = last - first > kFirstPageStudies;
        const auto width = [wide](int percent) {
            return wide ? QStringLiteral(" width=\"%1%\"").arg(percent) : QString();
        };
        heads.replace(QStringLiteral("<th>"), QStringLiteral("<th%1>").arg(width(6)));
        tables +=
            QString(table)
                .replace(QStringLiteral("{{RowStyle}}"), wide ? QStringLiteral("font-size: 6pt;") : QString())
                .replace(QStringLiteral("{{NameWidth}}"), width(22))
                .replace(QStringLiteral("{{DesignationWidth}}"), width(5))
                .replace(QStringLiteral("{{NormWidth}}"), width(11))
                .replace(QStringLiteral("{{Break}}"),
                         page == 0 ? QString() : QStringLiteral("page-break-before: always;"))
                .replace(QStringLiteral("{{Zag_2}}"), QStringLiteral("Таблица показателей исследований"))
                .replace(QStringLiteral("{{NNorm_1}}"), QStringLiteral("Нормы"))
                .replace(QStringLiteral("{{StudyHeads}}"), heads)
                .replace(QStringLiteral("{{Rows}}"), rows(in, first, std::max(first, last)));
    }
    return QString(report)
        .replace(QStringLiteral("{{Zag_1}}"), QStringLiteral("Графики исследований"))
        .replace(QStringLiteral("{{Title}}"), escaped(in.set.title()))
        .replace(QStringLiteral("{{ChartWidth}}"), QString::number(kChartWidth))
        .replace(QStringLiteral("{{ChartHeight}}"), QString::number(kChartHeight))
        .replace(QStringLiteral("{{TX}}"), escaped(in.cursorTime))
        .replace(QStringLiteral("{{Tables}}"), tables);
}

void printReport(const ReportInput& input, QPagedPaintDevice& device) {
    QTextDocument document;
    document.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("torvel:chart")), input.chart);
    document.setHtml(reportHtml(input));
    document.print(&device);
}

bool writeReportPdf(const ReportInput& input, const std::filesystem::path& file, std::string* error) {
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setTitle(QStringLiteral("Графики исследований"));
        writer.setCreator(QStringLiteral("Торвел"));
        printReport(input, writer);
    }
    const std::string problem =
        writeFileAtomically(file, {bytes.constData(), static_cast<std::size_t>(bytes.size())});
    if (!problem.empty() && error != nullptr) {
        *error = problem;
    }
    return problem.empty();
}

}  // namespace torvel::reports
