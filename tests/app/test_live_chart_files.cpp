// The file commands of analyser 1's live chart: a worksheet opened onto it and
// stored for a patient, its curve saved as a worksheet and as a JPEG picture.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QPushButton>

#include "app/pages/live_study_page.h"
#include "app/run_hooks.h"
#include "db/patients.h"
#include "db/studies.h"
#include "page_context.h"
#include "reports/chart_file.h"
#include "reports/curve_sheet.h"
#include "session/study_runs.h"
#include "sim_analyser.h"

namespace torvel::app {
namespace {

using testing::PageContext;

const QString kXls = QStringLiteral(TORVEL_FIXTURES "/xls/");

struct FilesFixture {
    FilesFixture()
        : a1(clock, ui, 1, testing::workedAnalyser()), a2(clock, ui, 2, testing::workedAnalyser()) {
        db::Patient p;
        p.F = QStringLiteral("Импортова");
        p.I = QStringLiteral("Ольга");
        p.DATAR = QDateTime(QDate(1980, 1, 1), QTime(0, 0), Qt::UTC);
        p.NN = db::PatientRepository(*pc.database).insert(p);
        pc.patient.set(p);
        runs = std::make_unique<StudyRunSet>(
            pc.context, RunLinks{{&a1.link, &a2.link}, {}, clock, ui, {}},
            windowRunHooks(pc.context, [](const Analyser&) {
                return acquisition::NewStudyDecision{acquisition::NewStudyDecision::Kind::Start, 0};
            }));
        pc.context.runs = runs.get();
        page = std::make_unique<LiveStudyPage>(pc.context, *runs, 1);
    }
    QAction* action(const char* name) { return pc.actionNamed(name); }
    [[nodiscard]] QVector<db::StudyView> studies() const {
        return db::StudyRepository(*pc.database).listForPatient(pc.patient.nn());
    }
    // Opens a worksheet; `answer` is the button pressed in the question that follows (none: no question).
    void open(const QString& file, const char* answer, int period = 0) {
        pc.answers.files = {file};
        if (answer != nullptr) {
            testing::onNextDialog([this, answer, period](QWidget* dialog) {
                question = dialog->windowTitle();
                dialog->findChild<QComboBox*>(QStringLiteral("ComboBox_Period"))->setCurrentIndex(period);
                for (auto* b : dialog->findChildren<QPushButton*>()) {
                    if (b->text() == QString::fromUtf8(answer)) {
                        b->click();
                    }
                }
            });
        }
        action("Action_Open_Chart_Excel")->trigger();
    }

    PageContext pc;
    device::ManualClock clock;
    device::testing::RecordingObserver ui;
    testing::SimAnalyser a1;
    testing::SimAnalyser a2;
    std::unique_ptr<StudyRunSet> runs;
    std::unique_ptr<LiveStudyPage> page;
    QString question;
};

TEST(LiveChartFiles, AWorksheetOpensOntoTheChartAndIsStoredForThePatient) {
    FilesFixture f;
    auto* chart = f.page->chart();
    f.open(kXls + QStringLiteral("curve_700.xlsx"), "Сохранить", 3);
    EXPECT_EQ(f.question, QStringLiteral("Сохранить открытый Excel-график в базе данных?"));
    ASSERT_EQ(chart->pointCount(f.page->curveSeries()), 700);
    EXPECT_EQ(chart->point(f.page->curveSeries(), 0).x(), 0);
    EXPECT_EQ(chart->point(f.page->curveSeries(), 699),
              QPointF(69.9, chart->point(f.page->curveSeries(), 699).y()));
    EXPECT_FALSE(chart->labels(f.page->pointSeries()).isEmpty()) << "the characteristic points are labelled";
    EXPECT_FALSE(f.page->grid()->item(8, 4)->text().isEmpty()) << "T3 is shown";

    const auto studies = f.studies();
    ASSERT_EQ(studies.size(), 1);
    const auto& s = studies.front().study;
    EXPECT_EQ(s.KP, 3);
    EXPECT_EQ(s.LABDATA.value_or(QByteArray()).size(), 1400);
    ASSERT_TRUE(s.D[8].has_value());
    EXPECT_DOUBLE_EQ(*s.D[8], 26.5);
    EXPECT_TRUE(chart->title().startsWith(QStringLiteral("Новое исследование 1 - [Импортова Ольга (")))
        << chart->title().toStdString();

    // A bad file changes nothing: the curve stays, nothing more is stored.
    f.open(kXls + QStringLiteral("curve_text_cells.xls"), nullptr);
    ASSERT_FALSE(f.pc.answers.shown.isEmpty());
    EXPECT_TRUE(f.pc.answers.shown.last().contains(QStringLiteral("В ячейке B4 нет числа")));
    EXPECT_EQ(chart->pointCount(f.page->curveSeries()), 700);
    EXPECT_EQ(f.studies().size(), 1);
}

TEST(LiveChartFiles, TheCurveIsSavedAsAWorksheetAndAPicture) {
    FilesFixture f;
    f.open(kXls + QStringLiteral("curve_fractional.xls"), "&Отмена");
    EXPECT_TRUE(f.studies().isEmpty()) << "cancelled: nothing stored";
    const QString xls = f.pc.dir.filePath(QStringLiteral("saved.xls"));
    f.pc.answers.files = {xls};
    f.action("Action_Save_Chart_Excel_1")->trigger();
    EXPECT_EQ(f.pc.answers.fileTitles.last(),
              QStringLiteral("Сохранить график нового исследования в формате Excel"));
    const auto saved = reports::readCurveSheet(xls.toStdString());
    ASSERT_TRUE(saved.error.empty()) << saved.error;
    const auto original =
        reports::readCurveSheet((kXls + QStringLiteral("curve_fractional.xls")).toStdString());
    ASSERT_EQ(saved.points.size(), original.points.size());
    for (std::size_t i = 1; i < saved.points.size(); ++i) {
        EXPECT_EQ(saved.points[i].x, original.points[i].x);
        EXPECT_EQ(saved.points[i].y, original.points[i].y) << "the chart keeps the amplitudes as read";
    }

    const QString jpeg = f.pc.dir.filePath(QStringLiteral("chart.jpg"));
    f.pc.answers.files = {jpeg};
    f.action("Action_Save_Chart_JPG_1")->trigger();
    QFile picture(jpeg);
    ASSERT_TRUE(picture.open(QIODevice::ReadOnly));
    EXPECT_TRUE(picture.read(2).startsWith("\xFF\xD8")) << "a JPEG file";
}

TEST(LiveChartFiles, AChartFileOfTheProgramOpensOntoTheLiveChart) {
    FilesFixture f;
    reports::ChartFile file{QStringLiteral("Сохранённый график"), {}};
    file.series.push_back(
        {QStringLiteral("LineSeries1"), false, 2, 255, 1, {{0, 500}, {0.1, 510}, {0.2, 530}}, {}});
    file.series.push_back(
        {QStringLiteral("DotSeries1"), true, 1, 255, 1, {{0, 500}}, {QStringLiteral("A0=500\rT0=0 мин")}});
    const QString path = f.pc.dir.filePath(QStringLiteral("saved.tvchart"));
    ASSERT_TRUE(reports::writeChartFile(path.toStdString(), file, nullptr));
    f.pc.answers.files = {path};
    f.action("Action_Open_Chart")->trigger();
    auto* chart = f.page->chart();
    EXPECT_EQ(chart->pointCount(f.page->curveSeries()), 3);
    EXPECT_EQ(chart->labels(f.page->pointSeries()), QStringList{QStringLiteral("A0=500\rT0=0 мин")});
    EXPECT_EQ(chart->title(), QStringLiteral("Сохранённый график"));
    EXPECT_EQ(chart->pen(f.page->curveSeries()).width(), 2);

    // The old program's chart files are refused with the reason; the chart stays.
    f.pc.answers.files = {f.pc.dir.filePath(QStringLiteral("old.tee"))};
    f.action("Action_Open_Chart")->trigger();
    EXPECT_TRUE(f.pc.answers.shown.last().contains(QStringLiteral("не читаются")));
    EXPECT_EQ(chart->pointCount(f.page->curveSeries()), 3);
}

// A curve opened from a file gets axes fitted to it, whatever the live chart had: its end within the
// last ten minutes of the time axis, its highest point below the top with room to spare.
TEST(LiveChartFiles, TheAxesFitTheCurveOpened) {
    FilesFixture f;
    auto* chart = f.page->chart();
    const auto fitted = [&](const char* what) {
        double right = 0;
        double top = 0;
        for (int i = 0; i < chart->pointCount(f.page->curveSeries()); ++i) {
            right = std::max(right, chart->point(f.page->curveSeries(), i).x());
            top = std::max(top, chart->point(f.page->curveSeries(), i).y());
        }
        ASSERT_GT(top, 0) << what;
        EXPECT_EQ(chart->xRange().first, 0) << what;
        EXPECT_GE(chart->xRange().second, right) << what;
        EXPECT_LT(chart->xRange().second, right + 10) << what;
        EXPECT_EQ(chart->yRange().first, 0) << what;
        EXPECT_GE(chart->yRange().second, top * 1.04) << what << ": the plateau stays clear of the title";
        EXPECT_LE(chart->yRange().second, top * 1.05 + 100) << what;
    };
    // A short chart file with a plateau above the live chart's 1000.
    reports::ChartFile file{QStringLiteral("Высокий график"), {}};
    file.series.push_back({QStringLiteral("LineSeries1"),
                           false,
                           2,
                           255,
                           1,
                           {{0, 500}, {5, 900}, {10, 1150}, {18, 1180}, {24.5, 1180}},
                           {}});
    const QString path = f.pc.dir.filePath(QStringLiteral("high.tvchart"));
    ASSERT_TRUE(reports::writeChartFile(path.toStdString(), file, nullptr));
    f.pc.answers.files = {path};
    f.action("Action_Open_Chart")->trigger();
    fitted("chart file");
    EXPECT_EQ(chart->xRange().second, 30);
    EXPECT_EQ(chart->yRange().second, 1300);
    // A worksheet of seventy minutes.
    f.open(kXls + QStringLiteral("curve_700.xlsx"), "&Отмена");
    fitted("worksheet");
    EXPECT_EQ(chart->xRange().second, 70);
}

TEST(LiveChartFiles, TheRunningStudyGoesToThePrintPreview) {
    FilesFixture f;
    f.open(kXls + QStringLiteral("curve_700.xls"), "&Отмена");
    QString title;
    testing::onNextDialog([&title](QWidget* dialog) {
        title = dialog->windowTitle();
        dialog->close();
    });
    f.page->findChild<QPushButton*>(QStringLiteral("Button_Print_Chart_1"))->click();
    EXPECT_EQ(title, QStringLiteral("Печать графика нового исследования 1"));
}

TEST(LiveChartFiles, AnotherPatientIsChosenFromTheListAndTheCommandWaitsForAStudy) {
    FilesFixture f;
    f.open(kXls + QStringLiteral("minimal_biff.xls"), "Выбрать другого");
    EXPECT_TRUE(f.studies().isEmpty());
    ASSERT_FALSE(f.pc.answers.shown.isEmpty());
    EXPECT_TRUE(f.pc.answers.shown.last().startsWith(
        QStringLiteral("Информация|     Сейчас вам предоставляется возможность выбрать из\r")));

    f.page->findChild<QPushButton*>(QStringLiteral("BB_Start_Sbor_1"))->click();
    ASSERT_TRUE(f.runs->run(1).active());
    EXPECT_FALSE(f.action("Action_Open_Chart_Excel")->isEnabled()) << "no worksheet while a study runs";
}

}  // namespace
}  // namespace torvel::app
