// The live study pages and the combined chart, driven through their buttons on
// the manual clock with in-process analysers, and once against torvel-sim.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>

#include "../device/fake_links.h"
#include "app/app_texts.h"
#include "app/exit_steps.h"
#include "app/pages/combined_chart_page.h"
#include "app/pages/live_study_page.h"
#include "app/run_hooks.h"
#include "app/run_pens.h"
#include "charts/pens.h"
#include "db/norms.h"
#include "db/patients.h"
#include "db/studies.h"
#include "device/analyser_model.h"
#include "device/commands.h"
#include "page_context.h"
#include "session/study_runs.h"
#include "sim_analyser.h"
#include "support/sim_process.h"
#include "tests/support/manual_clock.h"
#include "tests/support/simulated_links.h"

namespace torvel::app {
namespace {

using device::Millis;
using testing::PageContext;

constexpr Millis kMinute{60 * 1000};

using testing::SimAnalyser;

// Every analyser in these tests starts from this configuration; the silent-analyser test copies it
// and changes only its faults.
device::AnalyserConfig worked() {
    return testing::workedAnalyser();
}

// The window's pages of both analysers and the combined chart on one context.
struct LiveFixture {
    // The initializer list uses clock and ui, which works only because pc, clock and ui are
    // declared above a1 and a2 and so are built first. Both simulated analysers share the one
    // manual clock and recording observer and differ only in their numbers, 1 and 2.
    explicit LiveFixture(device::AnalyserConfig c1 = worked(), device::AnalyserConfig c2 = worked())
        : a1(clock, ui, 1, std::move(c1)), a2(clock, ui, 2, std::move(c2)) {
        // The Russian locale gives the comma decimal separator and the Russian texts that the
        // label and message checks below expect. The destructor puts the C locale back so later
        // tests are unaffected.
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        db::Patient p;
        p.F = QStringLiteral("Живова");
        p.I = QStringLiteral("Анна");
        p.DATAR = QDateTime(QDate(1970, 5, 1), QTime(0, 0), Qt::UTC);
        // insert gives back the new patient's NN. It is stored on p before p becomes the current
        // patient, so studies started later are filed under this patient.
        p.NN = db::PatientRepository(*pc.database).insert(p);
        // The norm row that applies to this patient now. value() assumes such a row exists.
        norm = db::NormRepository(*pc.database).forPatient(p, db::nowLocal()).value();
        // A0 always lies above this interval; A1 always inside its own.
        norm.norm[0] = 2, norm.min[0] = 1, norm.max[0] = 3;
        // The wide interval 0..10000 around 5000 keeps slot 2 in norm, which the first test checks
        // with outOfNorm(2) being false.
        norm.norm[1] = 5000, norm.min[1] = 0, norm.max[1] = 10000;
        // The edited intervals are written back to the database, so the pages built below read
        // them.
        db::NormRepository(*pc.database).update(norm);
        pc.patient.set(p);
        // The first test relies on this value. The automatic-end test overrides it with 12 before
        // its start.
        pc.settings.conf.set("Time", "Time_Issl_1", 10);
        // The run set gets both fake links, no wifi links, the manual clock and the recording
        // observer. Its new-study hook always answers Start with 2, so a click on a start button
        // never waits on a question about the study.
        runs = std::make_unique<StudyRunSet>(
            pc.context, RunLinks{{&a1.link, &a2.link}, {}, clock, ui, {}},
            windowRunHooks(pc.context, [](const Analyser&) {
                return acquisition::NewStudyDecision{acquisition::NewStudyDecision::Kind::Start, 2};
            }));
        // exitQuestion and endRunningWork reach the runs through the context, so the pointer is
        // set before any page exists.
        pc.context.runs = runs.get();
        // The pages hold a reference to *runs. Members are destroyed in reverse order, so
        // combined, page2 and page1 go before runs, and runs goes before the analysers whose links
        // it uses.
        page1 = std::make_unique<LiveStudyPage>(pc.context, *runs, 1);
        page2 = std::make_unique<LiveStudyPage>(pc.context, *runs, 2);
        combined = std::make_unique<CombinedChartPage>(pc.context, *runs);
    }
    // Puts back the locale that the constructor changed.
    ~LiveFixture() { QLocale::setDefault(QLocale::c()); }

    // Child widgets are named by a base plus the analyser number: base "BB_Start_Sbor_" with n = 1
    // finds "BB_Start_Sbor_1" on page1. Any n other than 1 searches page2, and a missing name
    // gives a null pointer.
    QPushButton* button(int n, const char* base) const {
        const auto& page = n == 1 ? page1 : page2;
        return page->findChild<QPushButton*>(QString::fromLatin1(base) + QString::number(n));
    }
    // Advances the clock until `done` holds (or `limit` passes); says whether it held.
    bool advanceUntil(const std::function<bool()>& done, Millis limit) {
        // The deadline is fixed once, before the loop. With limit = kMinute and now = 0 the loop
        // makes at most 600 steps of 100 ms, and it stops earlier as soon as done() holds before a
        // step.
        const Millis until = clock.now() + limit;
        while (!done() && clock.now() < until) {
            clock.advance(Millis(100));
        }
        // Checked once more, so a condition met by the very last step still counts as success.
        return done();
    }

    // Declared first, so it is built first and destroyed last. It supplies the database, settings,
    // window state and the recorded answers that everything else uses.
    PageContext pc;
    // Time moves only through advance, so every sample and timeout in these tests comes from
    // explicit steps.
    device::ManualClock clock;
    device::testing::RecordingObserver ui;
    SimAnalyser a1;
    SimAnalyser a2;
    // A working copy of the patient's norm row. A test edits its fields and calls update before
    // building a page, so the page reads the new values.
    db::NormRow norm;
    std::unique_ptr<StudyRunSet> runs;
    std::unique_ptr<LiveStudyPage> page1;
    std::unique_ptr<LiveStudyPage> page2;
    std::unique_ptr<CombinedChartPage> combined;
};

// One study on analyser 1 driven through its page: start, sampling, pause, resume, pause and stop,
// then the stored row checked against what the page showed.
TEST(LiveStudyPage, AWholeStudyThroughItsButtons) {
    LiveFixture f;
    QAction* del = f.pc.actionNamed("Action_Del_Issl");
    // Enabled beforehand, so the disabling that a start causes can be seen.
    del->setEnabled(true);
    auto& run = f.runs->run(1).acquisition();
    auto* chart = f.page1->chart();
    auto* grid = f.page1->grid();

    // The hook answers Start at once, so the study is already active when click() returns.
    f.button(1, "BB_Start_Sbor_")->click();
    ASSERT_TRUE(run.studyActive());
    EXPECT_TRUE(f.button(1, "BB_Start_Sbor_")->isHidden());
    EXPECT_FALSE(f.button(1, "BB_Pause_Sbor_")->isHidden());
    // Stop stays disabled while measuring. It is enabled only after a pause, as checked further
    // on.
    EXPECT_FALSE(f.button(1, "BB_Stop_Sbor_")->isEnabled());
    EXPECT_FALSE(f.pc.actionNamed("Action_Start_Issll_1")->isEnabled());
    EXPECT_TRUE(f.pc.actionNamed("Action_Pause_Issl_1")->isEnabled());
    EXPECT_FALSE(del->isEnabled()) << "deleting a study is blocked while one runs";
    EXPECT_EQ(chart->title(), f.runs->run(1).header().title);
    EXPECT_TRUE(chart->title().startsWith(QStringLiteral("Новое исследование 1 - [Живова Анна (")));

    // Up to ten minutes of 100 ms steps, until at least 30 points are stored.
    ASSERT_TRUE(f.advanceUntil([&] { return run.IndexMassiv() >= 30; }, 10 * kMinute));
    EXPECT_GE(chart->pointCount(f.page1->curveSeries()), 30);
    const QStringList labels = chart->labels(f.page1->pointSeries());
    ASSERT_EQ(labels.size(), chart->pointCount(f.page1->pointSeries()));
    // With the Russian locale a label reads like "A1=<digits>", a carriage return, then
    // "T1=<digits and commas> мин". At least one label must match this form.
    EXPECT_GE(labels.filter(QRegularExpression(QStringLiteral("^A1=\\d+\rT1=[\\d,]+ мин$"))).size(), 1)
        << labels.join(QLatin1Char('|')).toStdString();
    // The fixture set slot 1 to the interval 1..3, which the live values lie above.
    EXPECT_TRUE(grid->outOfNorm(1)) << "A0 above its interval is red";
    EXPECT_FALSE(grid->outOfNorm(2));
    // Row 0, column 4 is the cell that shows slot 1's out-of-norm value, drawn in red.
    EXPECT_EQ(grid->item(0, 4)->foreground().color(), QColor(Qt::red));
    EXPECT_FALSE(f.page1->findChild<QLabel*>(QStringLiteral("LB_U_1"))->text().isEmpty());

    // Pause, resume, pause and stop by hand.
    f.button(1, "BB_Pause_Sbor_")->click();
    EXPECT_FALSE(f.button(1, "BB_Dalee_Sbor_")->isHidden());
    EXPECT_TRUE(f.button(1, "BB_Stop_Sbor_")->isEnabled());
    EXPECT_TRUE(f.pc.actionNamed("Action_Dalee_Issl_1")->isEnabled());
    // The menu action works the same as the page button: the study measures again and Stop is
    // disabled again.
    f.pc.actionNamed("Action_Dalee_Issl_1")->trigger();  // the menu's "Продолжить" resumes
    EXPECT_TRUE(run.Enable_Issled());
    EXPECT_FALSE(f.button(1, "BB_Stop_Sbor_")->isEnabled());
    f.button(1, "BB_Pause_Sbor_")->click();
    // Captured after the second pause, so no point is added between this read and the stop.
    const int stored = run.IndexMassiv();
    f.button(1, "BB_Stop_Sbor_")->click();
    EXPECT_FALSE(run.studyActive());
    EXPECT_FALSE(f.button(1, "BB_Start_Sbor_")->isHidden());
    EXPECT_TRUE(f.button(1, "BB_Start_Sbor_")->isEnabled());
    EXPECT_TRUE(f.button(1, "BB_Pause_Sbor_")->isHidden());
    EXPECT_TRUE(f.button(1, "BB_Dalee_Sbor_")->isHidden());
    EXPECT_TRUE(del->isEnabled()) << "given back after the stop";
    // The recorded messages take the form "caption|text".
    EXPECT_TRUE(f.pc.answers.shown.contains(
        QStringLiteral("Информация|Исследование окончено, удалите кювету, очистите иглу")));

    // The row holds every stored point and the values the grid shows.
    const auto study = db::StudyRepository(*f.pc.database).get(run.row()).value();
    EXPECT_EQ(study.KP, 2);
    // Each stored point takes two bytes in LABDATA, so 30 points give 60 bytes.
    EXPECT_EQ(study.LABDATA.value_or(QByteArray()).size(), stored * 2);
    // Slots run from 1 to kSlotCount, and D is indexed from 0. A value must be stored in D exactly
    // where the page's cell has one, and the two values must be equal.
    for (int k = 1; k <= kSlotCount; ++k) {
        const auto& cell = f.runs->run(1).cells().cell(k);
        EXPECT_EQ(study.D[static_cast<std::size_t>(k - 1)].has_value(), cell.has_value()) << k;
        if (cell) {
            EXPECT_EQ(*study.D[static_cast<std::size_t>(k - 1)], *cell) << k;
        }
    }
}

// With no current patient (a new database) a start offers to add one before any port opens; the study
// then starts for the patient added, and without one nothing starts and no port is left open.
TEST(LiveStudyPage, AStartWithNoPatientOffersToAddOne) {
    enum class Answer { No, YesButNoneAdded, YesAndAdded };
    // A fresh fixture for each answer keeps the rounds independent. SCOPED_TRACE tags any failure
    // with the number of the answer being tested.
    for (const Answer answer : {Answer::No, Answer::YesButNoneAdded, Answer::YesAndAdded}) {
        SCOPED_TRACE(static_cast<int>(answer));
        LiveFixture f;
        f.pc.patient.set(std::nullopt);
        // Answer::No declines the question. The other two accept it and differ only in what the
        // add action does.
        f.pc.answers.yesToQuestions = answer != Answer::No;
        QAction* add = f.pc.actionNamed("Action_Add_Patients");
        add->setEnabled(true);
        int added = 0;
        // Counts triggers of the add action. Only YesAndAdded inserts a patient and makes it
        // current, which is what lets the start continue.
        QObject::connect(add, &QAction::triggered, [&] {
            ++added;
            if (answer == Answer::YesAndAdded) {
                db::Patient p;
                p.F = QStringLiteral("Новикова");
                p.NN = db::PatientRepository(*f.pc.database).insert(p);
                f.pc.patient.set(p);
            }
        });
        // Records the pages the window is asked to show. The start that adds a patient is expected
        // to ask for the patients' tab first.
        QSignalSpy pages(&f.pc.window, &WindowState::pageRequested);

        f.button(1, "BB_Start_Sbor_")->click();
        // Exactly one question is recorded, as caption and text joined by '|', whatever the
        // answer.
        EXPECT_EQ(f.pc.answers.questions, QStringList(QString::fromUtf8(texts::kNoPatientCaption) + "|" +
                                                      QString::fromUtf8(texts::kNoPatient)));
        EXPECT_EQ(added, answer == Answer::No ? 0 : 1);
        auto& run = f.runs->run(1).acquisition();
        if (answer == Answer::YesAndAdded) {
            ASSERT_TRUE(run.studyActive());
            EXPECT_TRUE(f.a1.link.isOpen());
            EXPECT_EQ(db::StudyRepository(*f.pc.database).get(run.row())->NN, f.pc.patient.nn());
            EXPECT_EQ(pages.first().first().toString(), QStringLiteral("TabSheet_Patients"));
            // The same pause-then-stop order that the page's buttons allow ends the study that was
            // just started.
            run.Pause();
            run.Stop();
        } else {
            EXPECT_FALSE(run.studyActive());
            EXPECT_FALSE(f.a1.link.isOpen()) << "no port is left open";
            // An empty log means nothing was ever written to the analyser's port.
            EXPECT_TRUE(f.a1.port.log.empty());
            EXPECT_TRUE(f.button(1, "BB_Start_Sbor_")->isEnabled()) << "the start can be tried again";
        }
    }
}

// Closing the program during a study says so and what becomes of it; the points stored so far stay in
// its row with their indicators, and the analyser is told the study is over.
TEST(LiveStudyPage, ExitDuringAStudyAsksSoAndKeepsItsPoints) {
    LiveFixture f;
    // With no study running, the exit question is only the plain text.
    EXPECT_EQ(exitQuestion(f.pc.context), QString::fromUtf8(texts::kExitQuestion));
    auto& run = f.runs->run(1).acquisition();
    f.button(1, "BB_Start_Sbor_")->click();
    // Waits until the start is found and ten points are stored, so the row already holds indicator
    // values.
    ASSERT_TRUE(f.advanceUntil([&] { return run.startFound() && run.IndexMassiv() >= 10; }, 5 * kMinute));
    const QString question = exitQuestion(f.pc.context);
    // A running study puts a line naming analyser 1 and two carriage returns in front of the plain
    // question.
    EXPECT_EQ(question, QString::fromUtf8(texts::kExitStudyRunning).arg(1) + QStringLiteral("\r\r") +
                            QString::fromUtf8(texts::kExitQuestion));
    EXPECT_TRUE(question.contains(QStringLiteral("Идет исследование на анализаторе 1")));
    const int stored = run.IndexMassiv();
    const auto before = db::StudyRepository(*f.pc.database).get(run.row()).value();
    ASSERT_TRUE(before.D[0].has_value());

    // Cleared so that only messages coming from endRunningWork are counted.
    f.pc.answers.shown.clear();
    endRunningWork(f.pc.context);
    EXPECT_FALSE(run.studyActive());
    EXPECT_TRUE(f.pc.answers.shown.isEmpty()) << "no end-of-study message at exit";
    EXPECT_EQ(exitQuestion(f.pc.context), QString::fromUtf8(texts::kExitQuestion));
    // A little clock time lets the command sent at the end go out. The last thing written to the
    // port must be the idle display command.
    f.clock.advance(Millis(200));
    EXPECT_EQ(f.a1.port.log.back().text, std::string(device::commands::kLcdIdle));
    EXPECT_EQ(run.IndexMassiv(), stored) << "nothing is sampled after the exit";
    // Read back by the ID taken before the exit, so it is the same row.
    const auto after = db::StudyRepository(*f.pc.database).get(before.ID).value();
    EXPECT_EQ(after.LABDATA.value_or(QByteArray()).size(), stored * 2);
    EXPECT_EQ(after.LABDATA, before.LABDATA);
    EXPECT_EQ(after.D, before.D);
}

TEST(LiveStudyPage, AutomaticEndAndTheTimeAxisLadder) {
    LiveFixture f;
    auto& run = f.runs->run(1).acquisition();
    // Overrides the fixture's 10 before the start. With 12 the study ends on its own, with 121
    // stored points.
    f.pc.settings.conf.set("Time", "Time_Issl_1", 12);
    f.button(1, "BB_Start_Sbor_")->click();
    // The axis steps to 0..10 once the start is found, to 0..20 at minute 10.
    ASSERT_TRUE(f.advanceUntil([&] { return run.startFound(); }, 2 * kMinute));
    // Two points after the start is found are enough for the axis to have taken its first step,
    // 0..10.
    ASSERT_TRUE(f.advanceUntil([&] { return run.Nom_Toch() >= 2; }, kMinute));
    EXPECT_EQ(f.page1->chart()->xRange().second, 10);
    // Waits up to fifteen minutes for the automatic end. The curve has passed minute 10 by then,
    // so the axis stays at 0..20.
    ASSERT_TRUE(f.advanceUntil([&] { return !run.studyActive(); }, 15 * kMinute));
    EXPECT_EQ(f.page1->chart()->xRange().second, 20) << "an ended study keeps the axis its curve reached";
    EXPECT_EQ(run.IndexMassiv(), 121);
    EXPECT_FALSE(f.button(1, "BB_Start_Sbor_")->isHidden());
}

TEST(LiveStudyPage, AnAnalyserThatStopsAnsweringEndsTheStudyWithTheLabel) {
    auto silent = worked();
    // Only analyser 1 gets this fault. Analyser 2 keeps the plain configuration.
    silent.faults.silentAfter = 20;
    LiveFixture f(silent);
    f.button(1, "BB_Start_Sbor_")->click();
    // Waits for the run to drop out of its active state after the analyser goes quiet.
    ASSERT_TRUE(f.advanceUntil([&] { return !f.runs->run(1).active(); }, 10 * kMinute));
    EXPECT_TRUE(f.pc.answers.shown.contains(
        QStringLiteral("Критическая ошибка!|Не отвечает коагулометр!\r Проверьте подключение!")));
    // The not-present label appears, and the buttons return to their idle state: Start shown and
    // Pause hidden.
    EXPECT_FALSE(f.page1->findChild<QLabel*>(QStringLiteral("DeviceNotPresentLabel_1"))->isHidden());
    EXPECT_FALSE(f.button(1, "BB_Start_Sbor_")->isHidden());
    EXPECT_TRUE(f.button(1, "BB_Pause_Sbor_")->isHidden());
}

TEST(LiveStudyPage, TheNormCurveOfThePatientStandsBehindAnalyserOne) {
    LiveFixture f;
    // A 700-sample norm curve and norm points without A3.
    std::vector<std::uint16_t> samples(700);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Integer division makes each value repeat twice: samples 0 and 1 hold 300, and sample 699
        // holds 649.
        samples[i] = static_cast<std::uint16_t>(300 + i / 2);
    }
    // The encoded blob is copied byte for byte into LABDATANORM.
    const Blob blob = encodeCurve(samples);
    f.norm.LABDATANORM =
        QByteArray(reinterpret_cast<const char*>(blob.data()), static_cast<qsizetype>(blob.size()));
    // The norm and interval values for each slot. Slots 2 and 3 become the second norm label,
    // "A1=500\rT1=4 мин", checked below.
    const std::pair<int, double> values[] = {{1, 350}, {2, 500},  {3, 4},    {5, 520}, {6, 8},
                                             {8, 0},   {9, 12},   {11, 600}, {12, 20}, {14, 640},
                                             {15, 30}, {18, 610}, {19, 50}};
    for (const auto& [slot, v] : values) {
        const auto i = static_cast<std::size_t>(slot - 1);
        f.norm.norm[i] = v;
        // Each listed slot gets the narrow interval v-1..v+1 around its norm.
        f.norm.min[i] = v - 1;
        f.norm.max[i] = v + 1;
    }
    db::NormRepository(*f.pc.database).update(f.norm);
    f.pc.settings.conf.set("Norm", "Schow_Norm_1", 1);
    // A fresh page, built after the norm row and the Schow_Norm_1 setting are saved, so it starts
    // with both. The fixture's page1 existed before these changes.
    LiveStudyPage page(f.pc.context, *f.runs, 1);
    auto* chart = page.chart();
    auto* normSwitch = page.findChild<QCheckBox*>(QStringLiteral("CheckBox_Graf_Norm_1"));
    // The norm switch stays disabled until a study starts.
    EXPECT_FALSE(normSwitch->isEnabled());

    f.button(1, "BB_Start_Sbor_")->click();
    EXPECT_TRUE(normSwitch->isEnabled());
    ASSERT_EQ(chart->pointCount(page.normCurveSeries()), 700);
    // Samples sit 0.1 minute apart, so sample 699 lies at x = 699 × 0.1 = 69.9.
    EXPECT_DOUBLE_EQ(chart->point(page.normCurveSeries(), 699).x(), 69.9);
    ASSERT_EQ(chart->pointCount(page.normPointSeries()), 6);  // A0..A6 without A3
    EXPECT_EQ(chart->labels(page.normPointSeries()).at(1), QStringLiteral("A1=500\rT1=4 мин"));
    // -1 is the series index of a norm curve that does not exist.
    EXPECT_EQ(f.page2->normCurveSeries(), -1) << "analyser 2 shows no norm curve";

    // The live labels and the norm's, close together near the start, keep apart in the saved picture.
    ASSERT_TRUE(f.advanceUntil([&] { return !f.runs->run(1).active(); }, 15 * kMinute));
    // labelRects is read after the render, so it describes this picture. The double loop below
    // checks every pair of label rectangles once.
    const QImage picture = chart->render(QSize(1200, 700));
    const auto& rects = chart->labelRects();
    EXPECT_GE(rects.size(), 7u) << "live A0..A5 (A0 and A1 named once at one place), norm A0..A2";
    for (std::size_t i = 0; i < rects.size(); ++i) {
        for (std::size_t j = i + 1; j < rects.size(); ++j) {
            EXPECT_FALSE(rects[i].intersects(rects[j])) << i << " and " << j;
        }
    }
    // TORVEL_SCREENSHOTS gives the folder for pictures. mkpath creates it if it is not there yet.
    QDir().mkpath(QStringLiteral(TORVEL_SCREENSHOTS));
    EXPECT_TRUE(picture.save(QStringLiteral(TORVEL_SCREENSHOTS "/live-1-norm.png")));

    // Unchecking empties the norm curve and writes 0 back to the same setting that enabled it.
    normSwitch->setChecked(false);
    EXPECT_EQ(chart->pointCount(page.normCurveSeries()), 0);
    EXPECT_EQ(f.pc.settings.conf.value("Norm", "Schow_Norm_1"), 0);
}

TEST(LiveStudyPage, TwoAnalysersAtOnceOnTheCombinedChart) {
    LiveFixture f;
    // Gives analyser 1's study room to reach minute 30. The fixture's 10 would have ended it
    // first.
    f.pc.settings.conf.set("Time", "Time_Issl_1", 40);
    auto& r1 = f.runs->run(1).acquisition();
    auto& r2 = f.runs->run(2).acquisition();
    f.button(1, "BB_Start_Sbor_")->click();
    ASSERT_TRUE(f.advanceUntil([&] { return r1.Nom_Toch() >= 120; }, 15 * kMinute));  // minute 12
    f.button(2, "BB_Start_Sbor_")->click();
    ASSERT_TRUE(r2.studyActive());
    // Analyser 2 has only just started, so the combined axis follows analyser 1, which is already
    // past minute 10.
    EXPECT_EQ(f.combined->chart()->xRange().second, 20) << "analyser 1 is the wider";
    ASSERT_TRUE(f.advanceUntil([&] { return r2.Nom_Toch() >= 60; }, 10 * kMinute));

    // Pausing analyser 2 leaves analyser 1 measuring, and analyser 2's axis where its curve took it.
    f.button(2, "BB_Pause_Sbor_")->click();
    EXPECT_EQ(f.page2->chart()->xRange().second, 10) << "a pause keeps the axis";
    EXPECT_FALSE(r2.Enable_Issled());
    EXPECT_TRUE(r1.Enable_Issled());
    // The number of analyser 2's points on the combined chart at the pause. It must not grow while
    // analyser 1 keeps measuring.
    const int points2 = f.combined->chart()->pointCount(f.combined->curveSeries(2));
    ASSERT_TRUE(f.advanceUntil([&] { return r1.Nom_Toch() >= 301; }, 15 * kMinute));  // minute 30
    EXPECT_EQ(f.combined->chart()->pointCount(f.combined->curveSeries(2)), points2);
    EXPECT_EQ(f.combined->chart()->xRange().second, 40) << "the axis follows the longer curve";
    // Resuming analyser 2 leaves both its own axis and the combined axis where they were.
    f.button(2, "BB_Dalee_Sbor_")->click();
    EXPECT_EQ(f.page2->chart()->xRange().second, 10) << "analyser 2 keeps its own axis";
    EXPECT_EQ(f.combined->chart()->xRange().second, 40);

    // Both rows of the comparison grid, in the colours of the live grids.
    auto* grid = f.combined->grid();
    // The comparison grid has one row per analyser. Both rows name the same patient, because the
    // fixture has only one.
    EXPECT_EQ(grid->item(0, 0)->text(), QStringLiteral("Живова"));
    EXPECT_EQ(grid->item(1, 0)->text(), QStringLiteral("Живова"));
    EXPECT_FALSE(grid->item(0, 2)->text().isEmpty());
    // Column 2 carries slot 1, so it shows the same red text as page1's grid. Its tooltip begins
    // with the norm.
    EXPECT_EQ(grid->item(0, 2)->foreground().color(), QColor(Qt::red));
    EXPECT_EQ(grid->item(0, 2)->text(), f.page1->grid()->valueText(1));
    EXPECT_TRUE(grid->item(0, 2)->toolTip().startsWith(QStringLiteral("Норма: ")));
    // Two studies at once get two separate rows.
    EXPECT_NE(r1.row(), r2.row());

    // Each stops on its own.
    f.button(2, "BB_Pause_Sbor_")->click();
    f.button(2, "BB_Stop_Sbor_")->click();
    EXPECT_FALSE(r2.studyActive());
    EXPECT_TRUE(r1.studyActive());
    EXPECT_GT(f.combined->chart()->pointCount(f.combined->curveSeries(1)), 300);
}

// Each curve of the combined chart is its live curve: the readings before the start was found are
// dropped there too, so nothing climbs the axis at time 0. And two curves of like dark pens are told apart.
TEST(LiveStudyPage, TheCombinedChartDrawsTheLiveCurvesInPensThatDiffer) {
    LiveFixture f;
    // A navy pen for analyser 1, as dark as analyser 2's, forces the combined chart to pick a
    // colour that can be told apart.
    setCurvePen(f.runs->run(1), QPen(QColor(0, 0, 0x80), 3));  // as dark as analyser 2's
    f.button(1, "BB_Start_Sbor_")->click();
    f.button(2, "BB_Start_Sbor_")->click();
    // True once analyser n has found its start and holds at least 30 points.
    const auto going = [&](int n) {
        return f.runs->run(n).acquisition().startFound() && f.runs->run(n).acquisition().Nom_Toch() >= 30;
    };
    ASSERT_TRUE(f.advanceUntil([&] { return going(1) && going(2); }, 10 * kMinute));
    auto* combined = f.combined->chart();
    for (int n = 1; n <= 2; ++n) {
        auto* live = (n == 1 ? f.page1 : f.page2)->chart();
        const int liveCurve = (n == 1 ? f.page1 : f.page2)->curveSeries();
        // The combined chart must carry each live curve unchanged: the same number of points and
        // the same point at each index.
        ASSERT_EQ(combined->pointCount(f.combined->curveSeries(n)), live->pointCount(liveCurve)) << n;
        int atZero = 0;
        for (int i = 0; i < combined->pointCount(f.combined->curveSeries(n)); ++i) {
            EXPECT_EQ(combined->point(f.combined->curveSeries(n), i), live->point(liveCurve, i))
                << n << " " << i;
            // Readings taken before the start was found are dropped, so at most one point may sit
            // at x = 0.
            atZero += combined->point(f.combined->curveSeries(n), i).x() == 0 ? 1 : 0;
        }
        EXPECT_LE(atZero, 1) << "no vertical segment at t = 0 for analyser " << n;
    }
    const QColor one = combined->pen(f.combined->curveSeries(1)).color();
    const QColor two = combined->pen(f.combined->curveSeries(2)).color();
    EXPECT_TRUE(charts::coloursDiffer(one, two))
        << one.name().toStdString() << " " << two.name().toStdString();
    // Navy and 0x0000A0 count as too alike, so the comparison is strict enough to matter.
    EXPECT_FALSE(charts::coloursDiffer(QColor(0, 0, 0x80), QColor(0, 0, 0xA0)))
        << "navy and dark blue look alike";
    // Analyser 1 keeps navy, so the colour that changed is analyser 2's.
    EXPECT_EQ(one, QColor(0, 0, 0x80)) << "analyser 1 keeps its live colour";
}

TEST(LiveStudyPage, PenColourAndLabelSwitchesGoToTheSettings) {
    LiveFixture f;
    // A pen setting goes straight into the settings under Chart_1: the colour as the number
    // 0x008000, width 2, and style 2 (the value of Qt::DashLine).
    setCurvePen(f.runs->run(1), QPen(QColor(0, 128, 0), 2, Qt::DashLine));
    EXPECT_EQ(f.pc.settings.conf.value("Chart_1", "Series1_Pen_Color"), 0x008000);
    EXPECT_EQ(f.pc.settings.conf.value("Chart_1", "Series1_Pen_Width"), 2);
    EXPECT_EQ(f.pc.settings.conf.value("Chart_1", "Series1_Pen_Style"), 2);
    EXPECT_EQ(f.page1->chart()->pen(f.page1->curveSeries()).color(), QColor(0, 128, 0));
    auto* labels = f.page1->findChild<QCheckBox*>(QStringLiteral("CheckBox_Label_Point_1"));
    // Unchecking writes Label_Point = 0 and hides the labels of the point series.
    labels->setChecked(false);
    EXPECT_EQ(f.pc.settings.conf.value("Chart_1", "Label_Point"), 0);
    EXPECT_FALSE(f.page1->chart()->labelsVisible(f.page1->pointSeries()));
    // The combined chart takes the live colours at the next start.
    f.button(1, "BB_Start_Sbor_")->click();
    EXPECT_EQ(f.combined->chart()->pen(f.combined->curveSeries(1)).color(), QColor(0, 128, 0));
}

TEST(LiveStudyPage, ADatabaseThatIsBusyForAWhileLosesNoPoint) {
    LiveFixture f;
    f.pc.database->setBusyTimeout(0);  // another program's lock fails a write at once
    auto& run = f.runs->run(1).acquisition();
    QStringList status;
    // Collects every status message, so the test can count the failure messages and read the
    // recovery message.
    QObject::connect(&f.pc.window, &WindowState::statusMessage, [&](const QString& t) { status << t; });
    f.button(1, "BB_Start_Sbor_")->click();
    // A few points are stored before the lock, so the problem label starts hidden.
    ASSERT_TRUE(f.advanceUntil([&] { return run.IndexMassiv() >= 5; }, 5 * kMinute));
    auto* problem = f.page1->findChild<QLabel*>(QStringLiteral("Label_Store_Problem_1"));
    EXPECT_TRUE(problem->isHidden());
    {
        // A second connection to the same database file, under its own connection name.
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("locker"));
        other.setDatabaseName(f.pc.dir.filePath(QStringLiteral("Torvel_Base.db")));
        ASSERT_TRUE(other.open());
        QSqlQuery lock(other);
        // BEGIN IMMEDIATE takes SQLite's write lock. With a busy timeout of 0, the page's writes
        // fail at once while the lock is held.
        ASSERT_TRUE(lock.exec(QStringLiteral("BEGIN IMMEDIATE")));
        // Sampling goes on under the lock, and at least four points are taken while writes fail.
        ASSERT_TRUE(f.advanceUntil([&] { return run.IndexMassiv() >= 9; }, 5 * kMinute));
        EXPECT_TRUE(run.studyActive()) << "the study goes on";
        EXPECT_FALSE(problem->isHidden());
        EXPECT_TRUE(problem->text().startsWith(QStringLiteral("Ошибка записи в базу данных: ")))
            << problem->text().toStdString();
        // A run of failed writes gives a single status message, not one per point.
        EXPECT_EQ(status.filter(QStringLiteral("Ошибка записи")).size(), 1)
            << "one message for the whole run of failures";
        // ROLLBACK releases the lock, so the next write can succeed.
        ASSERT_TRUE(lock.exec(QStringLiteral("ROLLBACK")));
    }
    // Removed only after the block has closed, because Qt warns about removing a connection whose
    // QSqlDatabase or QSqlQuery objects are still alive.
    QSqlDatabase::removeDatabase(QStringLiteral("locker"));
    // One more point after the unlock is enough for the problem label to hide and for the recovery
    // message to be posted.
    ASSERT_TRUE(f.advanceUntil([&] { return run.IndexMassiv() >= 10; }, kMinute));
    EXPECT_TRUE(problem->isHidden());
    EXPECT_TRUE(status.last().startsWith(QStringLiteral("Запись в базу данных восстановлена")));
    const auto study = db::StudyRepository(*f.pc.database).get(run.row()).value();
    // The row also holds the points sampled while writes were failing.
    EXPECT_EQ(study.LABDATA.value_or(QByteArray()).size(), run.IndexMassiv() * 2)
        << "every point is in the row";
}

// Pictures of the pages during a study, at the sizes of the main window's page area.
TEST(LiveStudyPage, RendersThePagesDuringAStudy) {
    LiveFixture f;
    f.pc.settings.conf.set("Time", "Time_Issl_1", 40);
    f.button(1, "BB_Start_Sbor_")->click();
    // Analyser 1 runs alone to 150 points, then analyser 2 starts and analyser 1 goes on to 250,
    // so every picture shows both curves.
    ASSERT_TRUE(f.advanceUntil([&] { return f.runs->run(1).acquisition().Nom_Toch() >= 150; }, 20 * kMinute));
    f.button(2, "BB_Start_Sbor_")->click();
    ASSERT_TRUE(f.advanceUntil([&] { return f.runs->run(1).acquisition().Nom_Toch() >= 250; }, 20 * kMinute));
    const QString dir = QStringLiteral(TORVEL_SCREENSHOTS);
    QDir().mkpath(dir);
    const std::pair<QWidget*, const char*> pages[] = {
        {f.page1.get(), "live-1"}, {f.page2.get(), "live-2"}, {f.combined.get(), "combined"}};
    for (const QSize size : {QSize(1366, 800), QSize(1024, 768)}) {
        for (const auto& [page, name] : pages) {
            // The page area of the main window: less the menus, tool bar, tabs and status bar.
            page->resize(size.width() - 8, size.height() - 130);
            page->show();
            // Processes pending events so the resized page lays out before the charts are
            // replotted.
            QApplication::processEvents();
            for (auto* chart : page->findChildren<charts::ChartView*>()) {
                // A replot before the grab makes the picture show the current curves.
                chart->replotNow();
            }
            const QImage shot = page->grab().toImage();
            // Files are named like "live-1-1366x800.png" in the screenshots folder.
            EXPECT_TRUE(shot.save(QStringLiteral("%1/%2-%3x%4.png")
                                      .arg(dir, QString::fromLatin1(name))
                                      .arg(size.width())
                                      .arg(size.height())));
            page->hide();
        }
    }
}

TEST(LiveStudyPage, ShortStudyAgainstTheSimulatorOnAPseudoTerminal) {
    PageContext pc;
    const QString pty = pc.dir.filePath(QStringLiteral("analyser1"));
    // A separate simulator process serves a pseudo terminal in the test's folder and is given a
    // start delay of 2.
    torvel::testing::SimProcess sim({"--pty", pty.toStdString(), "--start-delay", "2"});
    ASSERT_TRUE(sim.ready());
    // Points port 1 at the pseudo terminal. The variable is removed at the end so later tests do
    // not see it.
    qputenv("TORVEL_PORT_1", pty.toLocal8Bit());
    db::Patient p;
    p.F = QStringLiteral("Симуляторова");
    p.NN = db::PatientRepository(*pc.database).insert(p);
    pc.patient.set(p);
    // Unlike the fixture, this run set uses the context's own ports, wifi links and timers. A
    // callback prepares each analyser's port by its number.
    StudyRunSet runs(pc.context,
                     RunLinks{{&pc.links.port(1), &pc.links.port(2)},
                              {pc.links.wifi(1), pc.links.wifi(2)},
                              pc.links.timers(),
                              pc.links,
                              [&pc](const Analyser& a) { pc.links.preparePort(a.number, a.number); }},
                     windowRunHooks(pc.context, [](const Analyser&) {
                         return acquisition::NewStudyDecision{acquisition::NewStudyDecision::Kind::Start, 0};
                     }));
    pc.context.runs = &runs;
    LiveStudyPage page(pc.context, runs, 1);
    page.findChild<QPushButton*>(QStringLiteral("BB_Start_Sbor_1"))->click();
    auto& run = runs.run(1).acquisition();
    // Real time passes here, not the manual clock. On failure the message shows the run's state as
    // a number.
    ASSERT_TRUE(torvel::testing::waitFor([&] { return run.IndexMassiv() >= 2; }, 30000))
        << "state " << static_cast<int>(run.state());
    // The stop needs a pause first, as on the other pages.
    page.findChild<QPushButton*>(QStringLiteral("BB_Pause_Sbor_1"))->click();
    page.findChild<QPushButton*>(QStringLiteral("BB_Stop_Sbor_1"))->click();
    const auto study = db::StudyRepository(*pc.database).get(run.row()).value();
    // Every point stored against the simulator is in the row, at two bytes per point.
    EXPECT_EQ(study.LABDATA.value_or(QByteArray()).size(), run.IndexMassiv() * 2);
    EXPECT_GE(page.chart()->pointCount(page.curveSeries()), 2);
    // The port is closed before the variable is removed.
    pc.links.closePort(1);
    qunsetenv("TORVEL_PORT_1");
}

}  // namespace
}  // namespace torvel::app
