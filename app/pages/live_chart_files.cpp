#include "app/pages/live_chart_files.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>

#include "app/app_texts.h"
#include "app/pages/new_study_dialog.h"
#include "app/pages/report_preview.h"
#include "app/session_names.h"
#include "charts/pens.h"
#include "charts/stored_chart.h"
#include "core/safe_file.h"
#include "reports/chart_file.h"
#include "reports/curve_sheet.h"
#include "reports/stored_report.h"
#include "session/study_runs.h"

namespace torvel::app {

namespace {

constexpr const char* kFileCaption = "Файл";

// The wait cursor while a file is read or written.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace

LiveChartFiles::LiveChartFiles(AppContext& context, StudyRunSet& runs, charts::ChartView& chart, int curve,
                               int dots, QWidget* page)
    : QObject(page), context_(context), runs_(runs), chart_(chart), curve_(curve), dots_(dots), page_(page) {
    const std::pair<const char*, void (LiveChartFiles::*)()> commands[] = {
        {"Action_Save_Chart_Excel_1", &LiveChartFiles::saveExcel},
        {"Action_Save_Chart_JPG_1", &LiveChartFiles::saveJpeg},
        {"Action_Open_Chart_Excel", &LiveChartFiles::openExcel},
        {"Action_Open_Chart", &LiveChartFiles::openChart}};
    for (const auto& [name, command] : commands) {
        if (QAction* a = context_.action ? context_.action(name) : nullptr) {
            connect(a, &QAction::triggered, this, command);
            a->setEnabled(true);
        }
    }
}

void LiveChartFiles::showPage() {
    emit context_.window.pageRequested(QStringLiteral("TabSheet_New_Issl_1"));
    emit context_.window.captionRequested(QStringLiteral("[Новое исследование 1] "));
}

bool LiveChartFiles::write(const QString& file, const QByteArray& bytes) {
    const std::string problem =
        writeFileAtomically(file.toStdString(), {bytes.constData(), static_cast<std::size_t>(bytes.size())});
    if (!problem.empty()) {
        context_.prompts.showError(QString::fromUtf8(kFileCaption), QString::fromStdString(problem));
        return false;
    }
    emit context_.window.statusMessage(QStringLiteral("Сохранено: %1").arg(file));
    return true;
}

void saveCurveSheet(AppContext& context, QWidget* parent, const charts::ChartView& chart, int series,
                    const QString& title) {
    const int count = chart.pointCount(series);
    if (count == 0) {
        context.prompts.showMessage(QStringLiteral("На графике нет точек: сохранять нечего."));
        return;
    }
    const QString file = context.prompts.askSaveFile(parent, title, QStringLiteral("Файл Excel (*.xls)"),
                                                     QStringLiteral("xls"));
    if (file.isEmpty()) {
        return;
    }
    std::vector<reports::CurvePoint> points;
    for (int i = 0; i < count; ++i) {
        const QPointF p = chart.point(series, i);
        points.push_back({p.x(), p.y()});
    }
    std::string problem;
    if (!reports::writeCurveSheet(file.toStdString(), points, &problem)) {
        context.prompts.showError(QString::fromUtf8(kFileCaption), QString::fromStdString(problem));
        return;
    }
    emit context.window.statusMessage(QStringLiteral("Сохранено: %1").arg(file));
}

void printLiveReport(AppContext& context, const StudyRun& run, charts::ChartView& chart,
                     const charts::LiveIndicatorGrid& grid, QWidget* parent) {
    const StudyHeader& h = run.header();
    reports::StoredSet set;
    set.norm = h.norm;
    reports::StoredStudyView study;
    study.surname = h.surname;
    study.fullName = h.patientName;
    study.date = h.started.section(QStringLiteral("  "), 0, 0);
    study.time = h.started.section(QStringLiteral("  "), 1);
    for (int k = 1; k <= kSlotCount; ++k) {
        study.texts[static_cast<std::size_t>(k - 1)] = grid.valueText(k);
        study.red[static_cast<std::size_t>(k - 1)] = !grid.valueText(k).isEmpty() && grid.outOfNorm(k);
    }
    if (!h.patientName.isEmpty()) {
        set.patients << h.patientName;
    }
    set.studies.push_back(study);
    reports::ReportInput input{set, context.settings.names, {chart.pen(0)}, QString(), {},
                               {},  decimalSeparator()};
    input.chart = reportPicture(chart, chart.title());
    previewReport(input, QStringLiteral("Печать графика нового исследования %1").arg(run.number()),
                  QStringLiteral("Исследование %1").arg(run.number()), parent);
}

void LiveChartFiles::saveExcel() {
    showPage();
    saveCurveSheet(context_, page_, chart_, curve_,
                   QStringLiteral("Сохранить график нового исследования в формате Excel"));
}

void LiveChartFiles::saveJpeg() {
    showPage();
    const QString file = context_.prompts.askSaveFile(
        page_, QStringLiteral("Сохранить график нового исследования в формате JPG"),
        QStringLiteral("Рисунок JPEG (*.jpg *.jpeg)"), QStringLiteral("jpg"));
    if (file.isEmpty()) {
        return;
    }
    const QSize size = chart_.size().isValid() && !chart_.size().isEmpty() ? chart_.size() : QSize(1200, 800);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!chart_.render(size).save(&buffer, "JPG", 95)) {
        context_.prompts.showError(QString::fromUtf8(kFileCaption),
                                   QStringLiteral("Рисунок не удалось построить"));
        return;
    }
    (void)write(file, bytes);
}

void LiveChartFiles::openExcel() {
    showPage();
    if (runs_.anyActive()) {
        return;  // the command is blocked while a study runs; a queued trigger does nothing
    }
    const QString file = context_.prompts.askOpenFile(page_, QStringLiteral("Открыть график Excel"),
                                                      QStringLiteral("Файлы Excel (*.xls *.xlsx)"));
    if (file.isEmpty()) {
        return;
    }
    std::string problem;
    {
        WaitCursor wait;
        const auto read = reports::readCurveSheet(file.toStdString());
        problem = read.error.empty() ? runs_.showImported(read.points) : read.error;
    }
    if (!problem.empty()) {
        // The curve on the chart stays as it was.
        context_.prompts.showError(
            QString::fromUtf8(kFileCaption),
            QStringLiteral("График не открыт: %1\n%2").arg(file, QString::fromStdString(problem)));
        return;
    }
    if (!context_.patient.patient()) {
        context_.prompts.showInformation(
            QStringLiteral("Информация"),
            QStringLiteral("График открыт. Чтобы сохранить его в базе данных, выберите пациента на вкладке "
                           "«Пациенты» и откройте график Excel ещё раз."));
        return;
    }
    const auto decision = askNewStudy(context_, page_, importQuestion());
    if (decision.kind != acquisition::NewStudyDecision::Kind::Start) {
        return;
    }
    showPage();
    QString error;
    if (const auto row = runs_.storeImported(decision.period, &error)) {
        emit context_.window.statusMessage(
            QStringLiteral("Excel-график сохранён как исследование %1").arg(*row));
    } else {
        context_.prompts.showError(QString::fromUtf8(texts::kErrorCaption),
                                   QStringLiteral("Ошибка записи в базу данных: %1").arg(error));
    }
}

void LiveChartFiles::openChart() {
    showPage();
    if (runs_.anyActive()) {
        return;
    }
    const QString file = context_.prompts.askOpenFile(
        page_, QStringLiteral("Открыть график"),
        QStringLiteral(
            "Графики программы (*.tvchart);;Графики прежней программы (*.tee) — не читаются (*.tee)"));
    if (file.isEmpty()) {
        return;
    }
    if (file.endsWith(QStringLiteral(".tee"), Qt::CaseInsensitive)) {
        context_.prompts.showError(
            QString::fromUtf8(kFileCaption),
            QStringLiteral("Файлы графиков прежней программы (*.tee) записаны в закрытом формате стороннего "
                           "компонента и здесь не читаются. Откройте график, сохранённый этой программой "
                           "(*.tvchart), или кривую в формате Excel (\"Открыть график Excel\")."));
        return;
    }
    const auto read = reports::readChartFile(file.toStdString());
    if (!read.error.empty()) {
        context_.prompts.showError(
            QString::fromUtf8(kFileCaption),
            QStringLiteral("График не открыт: %1\n%2").arg(file, QString::fromStdString(read.error)));
        return;
    }
    // The file's first line and first point series take the places of the curve and its points.
    const reports::ChartFileSeries* line = nullptr;
    const reports::ChartFileSeries* dots = nullptr;
    for (const auto& s : read.chart.series) {
        const reports::ChartFileSeries*& first = s.points ? dots : line;
        if (first == nullptr) {
            first = &s;
        }
    }
    chart_.clear(curve_);
    chart_.clear(dots_);
    if (line != nullptr) {
        chart_.setData(curve_, line->data);
        chart_.setPen(curve_, charts::penOf({line->width, line->colour, line->style}));
    }
    if (dots != nullptr) {
        chart_.setData(dots_, dots->data);
        chart_.setLabels(dots_, dots->labels);
    }
    chart_.setTitle(read.chart.title);
    charts::fitAxes(chart_, {curve_, dots_});
}

}  // namespace torvel::app
