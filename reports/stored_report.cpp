#include "reports/stored_report.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QTextDocument>
#include <QTextFrame>
#include <QUrl>

#include "core/number_text.h"
#include "core/safe_file.h"
#include "reports/report_layout.h"

// The template lives in the library's resources, which a static library must register itself.
static void initReportResources() {
    Q_INIT_RESOURCE(reports);
}

namespace torvel::reports {

namespace {

constexpr int kFirstPageStudies = 5;
constexpr int kFurtherPageStudies = 10;
constexpr int kMaxPages = 6;
// The chart's place on the page, in the document's units: the picture's drawn size.
constexpr int kChartWidth = kChartPictureWidth / kChartPictureScale;
constexpr int kChartHeight = kChartPictureHeight / kChartPictureScale;
constexpr qreal kTitlePoints = 9;
constexpr qreal kPageNumberPoints = 7;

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

const StoredStudyView& studyAt(const ReportInput& in, int study) {
    return in.set.studies[static_cast<std::size_t>(study)];
}

QPen penOf(const ReportInput& in, int study) {
    return study < static_cast<int>(in.pens.size()) ? in.pens[static_cast<std::size_t>(study)] : QPen();
}

QString cursorOf(const ReportInput& in, int study) {
    return study < static_cast<int>(in.cursorValues.size()) ? in.cursorValues[static_cast<std::size_t>(study)]
                                                            : QString();
}

int rulePoints(const QPen& pen) {
    return 6 + std::min(6, pen.width());
}

QString normText(const ReportInput& in, std::size_t i, int which) {
    return QString::fromStdString(
        formatValue(which == 0 ? in.set.norm->min[i] : in.set.norm->max[i], 2, in.sep));
}

// Everything the table of studies [first, last) must hold, for fitting it to the page.
TableTexts tableTexts(const ReportInput& in, int first, int last) {
    TableTexts t;
    t.studies = std::max(1, last - first);
    for (int k = 1; k <= kPrintedRows; ++k) {
        const int slot = kPrintedOrder[static_cast<std::size_t>(k - 1)];
        const auto i = static_cast<std::size_t>(slot - 1);
        t.rowNames << QString::fromStdString(in.names.row(slot).name);
        t.designations << QString::fromStdString(in.names.row(slot).designation);
        if (in.set.norm) {
            t.normMins << normText(in, i, 0);
            t.normMaxes << normText(in, i, 1);
        }
        for (int s = first; s < last; ++s) {
            t.values << studyAt(in, s).texts[i];
        }
    }
    t.designations << QStringLiteral("Обозн.");
    for (int s = first; s < last; ++s) {
        const auto& v = studyAt(in, s);
        t.studyTexts << v.date << v.time << cursorOf(in, s);
        t.surnames << v.surname;
        t.givenNames << QStringList{v.name, v.patronymic}.join(QLatin1Char(' ')).simplified();
        t.rulePoints = std::max<qreal>(t.rulePoints, rulePoints(penOf(in, s)));
    }
    return t;
}

QString studyHead(const ReportInput& in, int study, const TableFit& fit) {
    const auto& v = studyAt(in, study);
    const QPen pen = penOf(in, study);
    const QFont font = reportFont(fit.points, true);
    const qreal room = fit.studyText();
    // Date and time share a line where they fit in it; names are shortened, never wrapped.
    const QString dateTime = v.date + QLatin1Char(' ') + v.time;
    const bool oneLine = fitText(dateTime, font, room) == dateTime;
    return QStringLiteral(
               "<th width=\"%1\" style=\"white-space: nowrap; font-size: %9pt;\">%2<br>%3<br>%4<br><font "
               "color=\"%5\" style=\"font-size: %6pt;\">%7</font><br>%8</th>")
        .arg(QString::number(fit.study), escaped(fitText(v.surname, font, room)),
             escaped(fitGivenNames(v.name, v.patronymic, font, room)),
             oneLine ? escaped(dateTime) : escaped(v.date) + QStringLiteral("<br>") + escaped(v.time),
             pen.color().name(), QString::number(rulePoints(pen)), penRule(), escaped(cursorOf(in, study)),
             QString::number(fit.points));
}

QString rows(const ReportInput& in, int first, int last, const TableFit& fit) {
    QString out;
    for (int k = 1; k <= kPrintedRows; ++k) {
        const int slot = kPrintedOrder[static_cast<std::size_t>(k - 1)];
        const auto i = static_cast<std::size_t>(slot - 1);
        QString norm;
        if (in.set.norm) {
            norm = escaped(QStringLiteral(" (%1...").arg(normText(in, i, 0))) +
                   (fit.normOnTwoLines ? QStringLiteral("<br>") : QString()) +
                   escaped(normText(in, i, 1) + QLatin1Char(')'));
        }
        // Numbers never wrap: a cell of a number is as wide as its longest one (fitTable saw to it).
        const QString size = QStringLiteral("font-size: %1pt;").arg(fit.points);
        out +=
            QStringLiteral(
                "<tr><td style=\"%4\">%1</td><td align=\"center\" style=\"white-space: nowrap; %4\">%2</td>"
                "<td align=\"center\" style=\"white-space: nowrap; %4\">%3</td>")
                .arg(escaped(QString::fromStdString(in.names.row(slot).name)),
                     escaped(QString::fromStdString(in.names.row(slot).designation)), norm, size);
        for (int s = first; s < last; ++s) {
            const auto& v = studyAt(in, s);
            // A unit may stand under its number; the number itself never breaks.
            QString value = escaped(v.texts[i]);
            if (fit.unitsUnder) {
                value.replace(QLatin1Char(' '), QStringLiteral("<br>"));
            }
            const QString text =
                v.red[i] ? QStringLiteral("<font color=\"#FF0000\">%1</font>").arg(value) : value;
            out += QStringLiteral("<td align=\"center\" style=\"white-space: nowrap; %2\">%1</td>")
                       .arg(text, size);
        }
        out += QStringLiteral("</tr>\n");
    }
    return out;
}

QString html(const ReportInput& in, const PageBox& page) {
    const auto [report, table] = templateParts();
    const int shown = static_cast<int>(in.set.studies.size());
    QString tables;
    for (int p = 0; p < reportPages(shown); ++p) {
        auto [first, last] = studiesOnPage(p);
        last = std::max(first, std::min(last, shown));
        const TableFit fit = fitTable(tableTexts(in, first, last), page.bodyWidth());
        QString heads;
        for (int s = first; s < last; ++s) {
            heads += studyHead(in, s, fit);
        }
        tables +=
            QString(table)
                .replace(QStringLiteral("{{Points}}"), QString::number(fit.points))
                .replace(QStringLiteral("{{DesignationWidth}}"), QString::number(fit.designation))
                .replace(QStringLiteral("{{NormWidth}}"), QString::number(fit.norm))
                .replace(QStringLiteral("{{Break}}"),
                         p == 0 ? QString() : QStringLiteral("page-break-before: always;"))
                .replace(QStringLiteral("{{Zag_2}}"), QStringLiteral("Таблица показателей исследований"))
                .replace(QStringLiteral("{{NNorm_1}}"), QStringLiteral("Нормы"))
                .replace(QStringLiteral("{{StudyHeads}}"), heads)
                .replace(QStringLiteral("{{Rows}}"), rows(in, first, last, fit));
    }
    // The title keeps to one line: the patients it has no room for are counted, not cut off.
    const QString title =
        in.set.title(QFontMetricsF(reportFont(kTitlePoints)), page.bodyWidth() - 2 * kTitlePoints);
    return QString(report)
        .replace(QStringLiteral("{{Zag_1}}"), QStringLiteral("Графики исследований"))
        .replace(QStringLiteral("{{Title}}"), escaped(title))
        .replace(QStringLiteral("{{ChartWidth}}"), QString::number(kChartWidth))
        .replace(QStringLiteral("{{ChartHeight}}"), QString::number(kChartHeight))
        .replace(QStringLiteral("{{TX}}"), escaped(in.cursorTime))
        .replace(QStringLiteral("{{Tables}}"), tables);
}

PageBox a4() {
    return pageBox(QPageSize(QPageSize::A4).size(QPageSize::Point));
}

// The report laid out on pages of `page`.
void layOut(const ReportInput& in, const PageBox& page, QTextDocument& document) {
    document.setUseDesignMetrics(true);
    document.setDefaultFont(reportFont(kPageNumberPoints));
    document.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("torvel:chart")), in.chart);
    document.setHtml(html(in, page));
    QTextFrameFormat frame = document.rootFrame()->frameFormat();
    frame.setMargin(page.margin);
    document.rootFrame()->setFrameFormat(frame);
    document.setPageSize(page.size);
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
    return html(in, a4());
}

int printReport(const ReportInput& input, QPagedPaintDevice& device) {
    // The report keeps margins of its own, the same on every printer.
    (void)device.setPageMargins(QMarginsF(), QPageLayout::Millimeter);
    const PageBox page = pageBox(device.pageLayout().paintRect(QPageLayout::Point).size());
    QTextDocument document;
    layOut(input, page, document);
    QPainter painter(&device);
    if (!painter.isActive()) {
        return 0;
    }
    const int pages = document.pageCount();
    const QPageRanges ranges = device.pageRanges();
    const qreal scale = device.width() / page.size.width();
    bool first = true;
    for (int p = 0; p < pages; ++p) {
        if (!ranges.isEmpty() && !ranges.contains(p + 1)) {
            continue;
        }
        if (!first) {
            device.newPage();
        }
        first = false;
        painter.save();
        painter.scale(scale, scale);
        const QRectF view(0, p * page.size.height(), page.size.width(), page.size.height());
        painter.translate(0, -view.top());
        painter.setClipRect(view);
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = view;
        context.palette.setColor(QPalette::Text, Qt::black);
        document.documentLayout()->draw(&painter, context);
        // The page's number in its bottom margin, on the right.
        // In the document's units: a size in points would be taken in the printer's dots, then scaled.
        QFont number = reportFont(kPageNumberPoints);
        number.setPixelSize(qRound(kPageNumberPoints * documentDpi() / 72));
        painter.setFont(number);
        painter.setPen(Qt::black);
        painter.drawText(QRectF(page.margin, view.bottom() - page.margin, page.bodyWidth(), page.margin / 2),
                         Qt::AlignRight | Qt::AlignVCenter, QString::number(p + 1));
        painter.restore();
    }
    return pages;
}

int reportPageCount(const ReportInput& input) {
    QTextDocument document;
    layOut(input, a4(), document);
    return document.pageCount();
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
