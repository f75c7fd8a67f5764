// The calibration pages of both analysers, driven through their buttons and
// fields on the manual clock with in-process analysers whose sensor answers.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>

#include "app/exit_steps.h"
#include "app/pages/calibration_page.h"
#include "app/run_hooks.h"
#include "db/patients.h"
#include "device/commands.h"
#include "device/link_texts.h"
#include "device/setup_texts.h"
#include "page_context.h"
#include "session/calibration.h"
#include "session/study_runs.h"
#include "sim_analyser.h"
#include "support/sim_process.h"

namespace torvel::app {
namespace {

using device::Millis;
using testing::PageContext;
using testing::SimAnalyser;
namespace texts = device::texts;

// A study analyser whose sensor answers while a set-up runs; its resonance lies at 2950.
device::AnalyserConfig sensorAnalyser(bool waterWhenAsked = false) {
    auto c = testing::workedAnalyser();
    c.waterWhenAsked = waterWhenAsked;
    return c;
}

struct CalibrationFixture {
    explicit CalibrationFixture(device::AnalyserConfig c1 = sensorAnalyser(),
                                device::AnalyserConfig c2 = sensorAnalyser())
        : a1(clock, ui, 1, std::move(c1)),
          a2(clock, ui, 2, std::move(c2)),
          cal1(pc.context, CalibrationLinks{a1.link, nullptr, clock, [this] { return a1.link.open(); }},
               {1, &kindOne()}),
          cal2(pc.context, CalibrationLinks{a2.link, nullptr, clock, [this] { return a2.link.open(); }},
               {2, &kindTwo()}),
          page1(pc.context, cal1),
          page2(pc.context, cal2) {
        pc.context.calibrations = {&cal1, &cal2};
    }

    template <typename W = QPushButton>
    W* on(int n, const char* name) const {
        return (n == 1 ? page1 : page2).findChild<W*>(QString::fromLatin1(name));
    }
    bool advanceUntil(const std::function<bool()>& done, Millis limit) {
        const Millis until = clock.now() + limit;
        while (!done() && clock.now() < until) {
            clock.advance(Millis(50));
        }
        return done();
    }
    [[nodiscard]] bool shown(const char* text) const {
        return pc.answers.shown.contains(QString::fromUtf8(text));
    }
    // Received texts of analyser n, in order.
    [[nodiscard]] std::vector<std::string> received(int n) const {
        std::vector<std::string> out;
        for (const auto& r : (n == 1 ? a1 : a2).port.log) {
            out.push_back(r.text);
        }
        return out;
    }
    [[nodiscard]] long indexOf(int n, const std::string& text) const {
        const auto all = received(n);
        const auto it = std::find(all.begin(), all.end(), text);
        return it == all.end() ? -1 : it - all.begin();
    }

    PageContext pc;
    device::ManualClock clock;
    device::testing::RecordingObserver ui;
    SimAnalyser a1;
    SimAnalyser a2;
    Calibration cal1;
    Calibration cal2;
    CalibrationPage page1;
    CalibrationPage page2;
};

void savePage(QWidget& page, const char* name) {
    const QString dir = QStringLiteral(TORVEL_SCREENSHOTS);
    QDir().mkpath(dir);
    for (const QSize size : {QSize(1366, 800), QSize(1024, 768)}) {
        // The page area of the main window: less the menus, tool bar, tabs and status bar.
        page.resize(size.width() - 8, size.height() - 130);
        page.show();
        QApplication::processEvents();
        for (auto* chart : page.findChildren<charts::ChartView*>()) {
            chart->replotNow();
        }
        EXPECT_TRUE(page.grab().toImage().save(QStringLiteral("%1/%2-%3x%4.png")
                                                   .arg(dir, QString::fromLatin1(name))
                                                   .arg(size.width())
                                                   .arg(size.height())));
        page.hide();
    }
}

TEST(CalibrationPage, AutomaticCalibrationFromTheButtonToDeviceReady) {
    CalibrationFixture f;
    f.pc.answers.yesAtOnce = false;  // the user answers the water prompt when the sensor is in
    QSignalSpy pages(&f.pc.window, &WindowState::pageRequested);
    QSignalSpy captions(&f.pc.window, &WindowState::captionRequested);

    f.on(1, "BitBtn2")->click();
    EXPECT_TRUE(f.a1.link.isOpen()) << "the port is opened for the calibration";
    ASSERT_FALSE(f.pc.answers.shown.isEmpty());
    EXPECT_TRUE(f.pc.answers.shown.first().startsWith(QStringLiteral("Информация о тестировании|")));
    EXPECT_EQ(f.pc.answers.shown.size(), 1) << "the information is shown once";
    EXPECT_EQ(pages.last().first().toString(), QStringLiteral("TabSheet_Calibr_1"));
    EXPECT_EQ(captions.last().first().toString(), QStringLiteral("[Калибровка и тестирование] "));
    EXPECT_FALSE(f.on(1, "BitBtn2")->isEnabled());
    EXPECT_TRUE(f.on(1, "BitBtn3")->isEnabled());

    ASSERT_TRUE(f.advanceUntil([&] { return f.cal1.machine().Step() == device::SetupStep::WaitingForWater; },
                               Millis(10 * 60 * 1000)));
    // The display text goes out after the port's own open sequence, the readings after it.
    const long lcd = f.indexOf(1, std::string(device::commands::kLcdCalibration));
    ASSERT_GE(lcd, 0);
    EXPECT_LT(f.indexOf(1, "LED=1"), lcd);
    EXPECT_LT(f.indexOf(1, "Heat=1"), lcd);
    EXPECT_EQ(f.indexOf(1, "Send"), lcd + 1);
    EXPECT_TRUE(f.shown(texts::kWaterPrompt));
    EXPECT_EQ(f.page1.findChild<QLabel*>(QStringLiteral("Label70"))->text(),
              QString::fromUtf8(texts::kGuideWaterLevel));
    EXPECT_EQ(f.page1.meter(0)->value(), 100);
    EXPECT_EQ(f.page1.meter(1)->value(), 100);
    EXPECT_NEAR(f.on<QSpinBox>(1, "EdF")->value(), 2950, 2) << "the field follows the resonance found";
    EXPECT_GT(f.page1.chart()->pointCount(f.page1.curveSeries()), 50);
    const auto waiting = f.received(1).size();
    f.clock.advance(Millis(3000));
    EXPECT_EQ(f.received(1).size(), waiting) << "nothing goes out while the prompt waits";

    f.a1.model.setWater(true);
    ASSERT_TRUE(f.pc.answers.later);
    f.pc.answers.later();
    ASSERT_TRUE(f.advanceUntil([&] { return !f.cal1.automaticRunning(); }, Millis(5 * 60 * 1000)));
    EXPECT_TRUE(f.a1.model.saved());
    EXPECT_TRUE(f.shown(texts::kDeviceReady));
    const double inWater = f.a1.model.valueAt(f.clock.now());
    EXPECT_GE(inWater, 40);
    EXPECT_LE(inWater, 60);
    auto* result = f.page1.findChild<QLabel*>(QStringLiteral("Label58"));
    EXPECT_FALSE(result->isHidden());
    EXPECT_EQ(result->text(), QString::fromUtf8(texts::kCalibrationDone));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(f.page1.meter(i)->value(), 100) << i;
    }
    EXPECT_EQ(f.pc.settings.zak.EdF, f.on<QSpinBox>(1, "EdF")->value())
        << "the field is kept for the next start";
    // The analyser still shows its calibration text: "Откл. тест прибора" sends the idle one.
    EXPECT_NE(f.received(1).back(), std::string(device::commands::kLcdIdle));
    EXPECT_TRUE(f.on(1, "BitBtn3")->isEnabled());
    EXPECT_FALSE(f.on(1, "BitBtn2")->isEnabled());
    f.on(1, "BitBtn3")->click();
    f.clock.advance(Millis(100));
    EXPECT_EQ(f.received(1).back(), std::string(device::commands::kLcdIdle));
    EXPECT_TRUE(f.on(1, "BitBtn2")->isEnabled()) << "a new calibration may start";
    EXPECT_FALSE(f.on(1, "BitBtn3")->isEnabled());
}

TEST(CalibrationPage, ManualTestGuidedThroughLevelFrequencyAndLiquid) {
    for (const bool glycerol : {false, true}) {
        CalibrationFixture f;
        f.on<QRadioButton>(1, "RadioButton2")->click();
        EXPECT_TRUE(f.on(1, "BitBtn2")->isHidden());
        EXPECT_FALSE(f.on(1, "BitBtn_Begin_Test_1")->isHidden());
        f.on<QComboBox>(1, "ComboBox_Liquid_Type")->setCurrentIndex(glycerol ? 1 : 0);
        f.on<QSpinBox>(1, "Edit_Time_Test")->setValue(30);
        auto* level = f.on<QSpinBox>(1, "EdR");
        auto* frequency = f.on<QSpinBox>(1, "EdF");
        f.on(1, "BitBtn_Begin_Test_1")->click();
        ASSERT_TRUE(f.cal1.manualRunning());
        EXPECT_TRUE(f.pc.actionNamed("Action_Stop_Test_1")->isEnabled());
        f.clock.advance(Millis(2000));
        EXPECT_GE(f.indexOf(1, std::string(device::commands::kLcdCalibration)), 0);
        EXPECT_FALSE(f.page1.findChild<QLabel*>(QStringLiteral("Label70"))->isHidden());

        // Level: the signal into 480..520 fills meter "R1".
        level->setValue(60);  // R1 = 195
        ASSERT_TRUE(f.advanceUntil([&] { return f.page1.meter(0)->value() == 100; }, Millis(5000)));
        EXPECT_EQ(f.page1.meter(1)->value(), 0);
        // Frequency: stepping across the resonance; the minimum passed fills meter "Резонансная частота".
        for (const int step : {2930, 2945, 2950, 2955, 2970}) {
            frequency->setValue(step);
            f.clock.advance(Millis(1500));
        }
        EXPECT_EQ(f.page1.meter(1)->value(), 100);
        EXPECT_EQ(f.a1.model.frequency(), 2970);
        // Liquid: the sensor in the cuvette brings the signal into 35..65.
        f.a1.model.setWater(true);
        f.clock.advance(Millis(3000));
        EXPECT_EQ(f.page1.meter(2)->value(), 100);
        auto* result = f.page1.findChild<QLabel*>(QStringLiteral("Label58"));
        if (!glycerol) {
            EXPECT_TRUE(f.shown(texts::kDeviceReady));
            EXPECT_EQ(f.page1.chart()->pen(f.page1.curveSeries()).color(), QColor(0, 0xC0, 0));
        } else {
            EXPECT_TRUE(f.shown(texts::kGlycerolPrompt));
            EXPECT_EQ(result->text(), QString::fromUtf8(texts::kGlycerolRaise));
            f.a1.model.setWater(false);
            level->setValue(255);  // R1 = 0: the signal near 880
            f.clock.advance(Millis(3000));
            EXPECT_EQ(result->text(), QString::fromUtf8(texts::kGlycerolDone));
        }
        if (glycerol) {
            savePage(f.page1, "calibration-1-manual");
        }

        f.on(1, "BitBtn_Stop_Test_1")->click();
        EXPECT_FALSE(f.cal1.manualRunning());
        EXPECT_FALSE(f.cal1.machine().active());
        EXPECT_EQ(f.received(1).back(), std::string(device::commands::kLcdIdle));
        EXPECT_TRUE(result->isHidden());
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(f.page1.meter(i)->value(), 0) << i;
        }
        EXPECT_TRUE(f.on(1, "BitBtn_Begin_Test_1")->isEnabled());
    }
}

TEST(CalibrationPage, ManualTestEndsAtItsTimeLimit) {
    CalibrationFixture f;
    f.on<QRadioButton>(1, "RadioButton2")->click();
    f.on<QSpinBox>(1, "Edit_Time_Test")->setValue(1);
    f.on(1, "BitBtn_Begin_Test_1")->click();
    ASSERT_TRUE(f.advanceUntil([&] { return !f.cal1.manualRunning(); }, Millis(3 * 60 * 1000)));
    EXPECT_GT(f.cal1.machine().Nom_Otsch_Test(), 240);
    EXPECT_EQ(f.page1.chart()->xRange().second, 1);
    EXPECT_TRUE(f.on(1, "BitBtn_Begin_Test_1")->isEnabled());
}

TEST(CalibrationPage, FrequencyFieldTakesOnlyWhatTheCommandCarries) {
    CalibrationFixture f;
    f.on<QRadioButton>(1, "RadioButton2")->click();  // the field is the user's in manual mode
    auto* field = f.on<QSpinBox>(1, "EdF");
    for (const auto& [typed, kept] : std::vector<std::pair<QString, int>>{{QStringLiteral("9999999"), 2780},
                                                                          {QStringLiteral("1500"), 2780},
                                                                          {QStringLiteral("3100"), 3100}}) {
        field->setValue(2780);
        field->selectAll();
        testing::typeText(field, typed);
        field->interpretText();
        EXPECT_LE(field->value(), 3999) << typed.toStdString();
        EXPECT_GE(field->value(), 2001) << typed.toStdString();
        if (kept == 3100) {
            EXPECT_EQ(field->value(), 3100);
        }
    }
    f.cal1.setFrequency(9999999);
    EXPECT_EQ(f.cal1.frequency(), 3999);
}

TEST(CalibrationPage, NothingStartsWhileAStudyRunsAndAStudyStopsATest) {
    CalibrationFixture f;
    db::Patient p;
    p.F = QStringLiteral("Проверкина");
    p.NN = db::PatientRepository(*f.pc.database).insert(p);
    f.pc.patient.set(p);
    StudyRunSet runs(f.pc.context, RunLinks{{&f.a1.link, &f.a2.link}, {}, f.clock, f.ui, {}},
                     windowRunHooks(f.pc.context, [](const Analyser&) {
                         return acquisition::NewStudyDecision{acquisition::NewStudyDecision::Kind::Start, 2};
                     }));
    f.pc.context.runs = &runs;

    // A manual test runs; the study's start switches it off.
    f.on<QRadioButton>(1, "RadioButton2")->click();
    f.on(1, "BitBtn_Begin_Test_1")->click();
    f.clock.advance(Millis(3000));
    ASSERT_TRUE(f.cal1.manualRunning());
    runs.run(1).start();
    ASSERT_TRUE(runs.run(1).active());
    EXPECT_FALSE(f.cal1.manualRunning());
    EXPECT_FALSE(f.cal1.machine().active());

    // While it runs neither kind of calibration starts.
    f.pc.answers.shown.clear();
    const auto before = f.received(1).size();
    f.on(1, "BitBtn_Begin_Test_1")->click();
    f.on<QRadioButton>(1, "RadioButton1")->click();
    f.on(1, "BitBtn2")->click();
    EXPECT_EQ(f.pc.answers.shown, QStringList({QStringLiteral("Внимание! Идет исследование!!!"),
                                               QStringLiteral("Внимание! Идет исследование!!!")}));
    EXPECT_FALSE(f.cal1.automaticRunning());
    const auto after = f.received(1);
    EXPECT_EQ(std::count(after.begin() + static_cast<long>(before), after.end(),
                         std::string(device::commands::kLcdCalibration)),
              0);
    runs.run(1).pause();
    runs.run(1).stop();
    f.pc.context.runs = nullptr;
}

TEST(CalibrationPage, FailuresReturnThePageToRest) {
    // Replies that never check out: five in a row end the calibration with the message.
    auto corrupt = sensorAnalyser();
    corrupt.faults.corruptFraction = 1;
    CalibrationFixture bad(corrupt);
    bad.on(1, "BitBtn2")->click();
    ASSERT_TRUE(bad.advanceUntil([&] { return !bad.cal1.automaticRunning(); }, Millis(20000)));
    EXPECT_TRUE(bad.shown(texts::kNoAnswerFiveTimes));
    EXPECT_TRUE(bad.on(1, "BitBtn2")->isEnabled());
    EXPECT_FALSE(bad.cal1.machine().active());
    EXPECT_EQ(bad.page1.meter(0)->value(), 0);

    // A port that cannot be opened: no dialog, no machine waiting for ever.
    CalibrationFixture closed;
    closed.a1.port.canOpen = false;
    closed.on(1, "BitBtn2")->click();
    EXPECT_FALSE(closed.cal1.automaticRunning());
    EXPECT_FALSE(closed.cal1.machine().active());
    EXPECT_TRUE(closed.pc.answers.shown.isEmpty());
    EXPECT_TRUE(closed.on(1, "BitBtn2")->isEnabled());

    // The port closes under a running manual test: the test stops.
    CalibrationFixture lost;
    lost.on<QRadioButton>(1, "RadioButton2")->click();
    lost.on(1, "BitBtn_Begin_Test_1")->click();
    lost.clock.advance(Millis(3000));
    lost.a1.link.close();
    EXPECT_FALSE(lost.cal1.manualRunning());
    EXPECT_TRUE(lost.on(1, "BitBtn_Begin_Test_1")->isEnabled());
}

// Closing the program switches off whatever test runs, a finished calibration too: the analyser's
// display goes back to its idle text.
TEST(CalibrationPage, ExitSwitchesOffTheTestAndSendsTheIdleText) {
    enum class Running { Automatic, Finished, Manual };
    for (const Running test : {Running::Automatic, Running::Finished, Running::Manual}) {
        SCOPED_TRACE(static_cast<int>(test));
        CalibrationFixture f(sensorAnalyser(true));
        if (test == Running::Manual) {
            f.on<QRadioButton>(1, "RadioButton2")->click();
            f.on(1, "BitBtn_Begin_Test_1")->click();
        } else {
            f.on(1, "BitBtn2")->click();
        }
        const std::string calibrating(device::commands::kLcdCalibration);
        ASSERT_TRUE(f.advanceUntil([&] { return f.indexOf(1, calibrating) >= 0; }, Millis(5000)));
        if (test == Running::Finished) {
            ASSERT_TRUE(f.advanceUntil([&] { return f.cal1.automaticFinished(); }, Millis(15 * 60 * 1000)));
            ASSERT_TRUE(f.shown(texts::kDeviceReady));
        }
        ASSERT_NE(f.received(1).back(), std::string(device::commands::kLcdIdle));

        endRunningWork(f.pc.context);
        f.clock.advance(Millis(100));
        EXPECT_EQ(f.received(1).back(), std::string(device::commands::kLcdIdle));
        EXPECT_FALSE(f.cal1.automaticRunning() || f.cal1.automaticFinished() || f.cal1.manualRunning());
        EXPECT_FALSE(f.cal1.machine().active());
    }
}

TEST(CalibrationPage, AnalyserTwoUsesItsOwnPortAndStartsInManualMode) {
    CalibrationFixture f(sensorAnalyser(), sensorAnalyser(true));
    EXPECT_EQ(f.on(2, "BitBtn_Begin_Test_2")->text(), QStringLiteral("Начать настройку"));
    EXPECT_EQ(f.page2.findChild<QComboBox*>(), nullptr) << "no glycerol check on analyser 2";
    EXPECT_EQ(f.page2.findChild<QSpinBox*>(QStringLiteral("EdTemp1")), nullptr);
    f.pc.window.setTwoAnalysers(true);
    EXPECT_TRUE(f.on<QRadioButton>(2, "RadioButton9")->isChecked());
    EXPECT_TRUE(f.cal2.manual());

    // The automatic calibration of analyser 2, its sensor put into water when asked.
    f.on<QRadioButton>(2, "RadioButton10")->click();
    f.on(2, "BitBtn9")->click();
    EXPECT_FALSE(f.a1.link.isOpen());
    EXPECT_TRUE(f.a2.link.isOpen());
    EXPECT_FALSE(f.page2.findChild<QLabel*>(QStringLiteral("Label54"))->isHidden());
    ASSERT_TRUE(f.advanceUntil([&] { return !f.cal2.automaticRunning(); }, Millis(15 * 60 * 1000)));
    EXPECT_TRUE(f.shown(texts::kDeviceReady));
    EXPECT_TRUE(f.a2.model.saved());
    EXPECT_EQ(f.pc.answers.shown.filter(QStringLiteral("Информация о тестировании")).size(), 1);
    for (const auto& text : f.received(2)) {
        EXPECT_FALSE(text.starts_with("LCD1=")) << "analyser 2 shows no texts";
    }
    EXPECT_TRUE(f.received(1).empty());
    savePage(f.page2, "calibration-2");
}

TEST(CalibrationPage, AnalyserOneCalibratesOverWifiWhenItsPortIsClosed) {
    PageContext pc;
    device::ManualClock clock;
    device::testing::RecordingObserver ui;
    device::AnalyserModel model(sensorAnalyser(true));
    device::SimulatedTcpClient tcp(model, clock);
    device::testing::FakeSerialPort unusedPort(clock);
    device::SerialLink port(1, unusedPort, clock, ui);
    device::WifiLink wifi(tcp, clock, ui);
    tcp.setHandlers([&] { wifi.onConnected(); }, [&] { wifi.onConnectFailed(); });
    wifi.connect("127.0.0.1", "10001");
    clock.advance(Millis(2000));
    ASSERT_TRUE(wifi.isConnected());
    Calibration calibration(pc.context, CalibrationLinks{port, &wifi, clock, [&] { return port.open(); }},
                            {1, &kindOne()});
    CalibrationPage page(pc.context, calibration);
    page.findChild<QPushButton*>(QStringLiteral("BitBtn2"))->click();
    EXPECT_FALSE(unusedPort.isOpen()) << "the link that is up is used";
    const Millis until = clock.now() + Millis(15 * 60 * 1000);
    while (calibration.automaticRunning() && clock.now() < until) {
        clock.advance(Millis(50));
    }
    EXPECT_TRUE(pc.answers.shown.contains(QString::fromUtf8(texts::kDeviceReady)));
    EXPECT_TRUE(model.saved());
    for (const auto& r : tcp.log) {
        EXPECT_FALSE(r.text.starts_with("LCD1=")) << "no display texts over Wi-Fi";
    }
}

TEST(CalibrationPage, TemperatureGoesToPortOne) {
    CalibrationFixture f;
    auto* ok = f.on(1, "BitBtn4");
    ok->click();
    EXPECT_TRUE(f.pc.answers.shown.contains(QString::fromUtf8(device::texts::kNotConnected)));
    ASSERT_TRUE(f.a1.link.open());
    f.clock.advance(Millis(2000));
    f.on<QSpinBox>(1, "EdTemp1")->setValue(38);
    f.on<QSpinBox>(1, "EdTemp2")->setValue(5);
    ok->click();
    f.clock.advance(Millis(100));
    EXPECT_EQ(f.received(1).back(), "T=38,5");
}

TEST(CalibrationPage, EveryControlHasAName) {
    CalibrationFixture f;
    f.on<QRadioButton>(1, "RadioButton2")->click();
    for (QWidget* page : {static_cast<QWidget*>(&f.page1), static_cast<QWidget*>(&f.page2)}) {
        for (QWidget* w : page->findChildren<QWidget*>()) {
            const bool control = qobject_cast<QAbstractButton*>(w) != nullptr ||
                                 qobject_cast<QAbstractSpinBox*>(w) != nullptr ||
                                 qobject_cast<QComboBox*>(w) != nullptr ||
                                 qobject_cast<QProgressBar*>(w) != nullptr;
            if (!control) {
                continue;
            }
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
            ASSERT_NE(a, nullptr);
            EXPECT_FALSE(a->text(QAccessible::Name).trimmed().isEmpty()) << w->objectName().toStdString();
        }
    }
    // Screenshot of analyser 1 in the middle of an automatic calibration.
    f.on<QRadioButton>(1, "RadioButton1")->click();
    f.pc.answers.yesAtOnce = false;
    f.on(1, "BitBtn2")->click();
    ASSERT_TRUE(f.advanceUntil([&] { return f.cal1.machine().Step() == device::SetupStep::WaitingForWater; },
                               Millis(10 * 60 * 1000)));
    savePage(f.page1, "calibration-1");
}

// The whole automatic calibration in real time against torvel-sim, whose sensor
// goes into water when asked; started near its resonance so that it is short.
TEST(CalibrationPage, AutomaticCalibrationAgainstTheSimulator) {
    PageContext pc;
    const QString pty = pc.dir.filePath(QStringLiteral("analyser1"));
    const QString log = pc.dir.filePath(QStringLiteral("sim.log"));
    torvel::testing::SimProcess sim({"--pty", pty.toStdString(), "--log", log.toStdString(), "--freq", "2919",
                                     "--resonance", "2921", "--r1", "71"});
    ASSERT_TRUE(sim.ready());
    qputenv("TORVEL_PORT_1", pty.toLocal8Bit());
    Calibration calibration(pc.context,
                            CalibrationLinks{pc.links.port(1), &pc.links.wifi(), pc.links.timers(),
                                             [&pc] { return pc.links.openPort(1, 1); }},
                            {1, &kindOne()});
    pc.context.calibrations[0] = &calibration;
    CalibrationPage page(pc.context, calibration);
    page.findChild<QPushButton*>(QStringLiteral("BitBtn2"))->click();
    ASSERT_TRUE(calibration.automaticRunning());
    EXPECT_TRUE(torvel::testing::waitFor([&] { return !calibration.automaticRunning(); }, 120000));
    EXPECT_TRUE(pc.answers.shown.contains(QString::fromUtf8(texts::kDeviceReady)))
        << pc.answers.shown.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(page.meter(2)->value(), 100);
    const auto frames = torvel::testing::readSimLog(log);
    EXPECT_TRUE(std::any_of(frames.begin(), frames.end(), [](const auto& l) { return l.text == "SAVESET"; }));
    pc.links.closePort(1);
    qunsetenv("TORVEL_PORT_1");
}

}  // namespace
}  // namespace torvel::app
