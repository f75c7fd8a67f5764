#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "acquisition/acquisition_texts.h"
#include "run_rig.h"

namespace torvel::acquisition {
namespace {

using device::Millis;
using testing::Rig;
using testing::ScriptedPort;

// A scripted analyser: needle up, then the sample, then `values` (the last holds).
struct Scripted {
    explicit Scripted(std::vector<std::optional<std::uint16_t>> values, int upSamples = 3)
        : port(clock), rig(clock, port) {
        port.receiver = [this](std::span<const std::uint8_t> b) { rig.link.onReceive(b); };
        for (int i = 0; i < upSamples; ++i) {
            port.script.push_back(0);
        }
        for (const auto& v : values) {
            port.script.push_back(v);
        }
        port.fallback = values.empty() ? std::optional<std::uint16_t>(500) : values.back();
    }
    device::ManualClock clock;
    ScriptedPort port;
    Rig rig;
};

TEST(AcquisitionRun, SeventyMinuteStudyInSimulatedTime) {
    device::ManualClock clock;
    device::AnalyserConfig config;
    config.curve = device::workedCurve();
    config.startDelay = Millis(3000);
    device::AnalyserModel model(config);
    device::SimulatedSerialPort port(model, clock);
    Rig rig(clock, port);
    port.setReceiver([&](std::span<const std::uint8_t> b) { rig.link.onReceive(b); });

    const auto wall = std::chrono::steady_clock::now();
    rig.run.Start();
    rig.runUntilIdle(Millis(75 * 60 * 1000));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count();
    std::cout << "[ figures  ] 70-minute study in simulated time: " << seconds << " s of wall time\n";

    ASSERT_EQ(rig.store.rows.size(), 1u);
    const auto& row = rig.store.rows[0];
    EXPECT_EQ(row.period, 3);
    EXPECT_EQ(row.blob.size(), 701u * 2);  // the detected point and 700 more
    EXPECT_EQ(rig.run.buffers().time[0], 0.1);
    EXPECT_EQ(rig.run.buffers().time[1], 0.1);
    EXPECT_EQ(rig.run.buffers().time[700], 70.0);
    EXPECT_EQ(rig.view.ended, std::vector<std::string>{texts::kStudyEnded});
    EXPECT_EQ(rig.run.state(), RunState::Idle);
    // The row holds what a live pass over the stored points gives.
    IndicatorCells cells;
    IndicatorState st;
    runIndicatorPass(rig.run.buffers().time, rig.run.buffers().data, 700, IndicatorSettings{}, st, &cells);
    EXPECT_EQ(row.fields[13], st.A5);
    EXPECT_EQ(row.fields[8], st.T3);
    EXPECT_GE(row.writes, 701);  // and the points before the start, which the restarts cleared
    // The port's open sequence goes out before the study's first command: "LED=1", "Heat=1",
    // then "LCD1=  Исследование !" and the first "Send"; "LCD1=Zuvavozororidiz!" at the end.
    ASSERT_GE(port.log.size(), 4u);
    EXPECT_EQ(port.log[0].text, "LED=1");
    EXPECT_EQ(port.log[1].text, "Heat=1");
    EXPECT_EQ(port.log[2].text, "LCD1=  Исследование !");
    EXPECT_EQ(port.log[3].text, "Send");
    EXPECT_EQ(port.log.back().text, "LCD1=Zuvavozororidiz!");
}

TEST(AcquisitionRun, OneMinuteStudyHoldsElevenPointsWithTheFirstTwoAtATenth) {
    std::vector<std::optional<std::uint16_t>> values;
    for (int i = 0; i < 20; ++i) {
        values.push_back(static_cast<std::uint16_t>(600 + 3 * i));
    }
    Scripted s(values);
    s.rig.settings.studyMinutes = 1;
    s.rig.run.Start();
    s.rig.runUntilIdle(Millis(5 * 60 * 1000));
    const auto stored = s.rig.storedValues();
    ASSERT_EQ(stored.size(), 11u);
    EXPECT_EQ(stored[0], 606);  // the sample after the second restart
    EXPECT_EQ(stored[10], 636);
    const auto& t = s.rig.run.buffers().time;
    EXPECT_EQ(t[0], 0.1);
    EXPECT_EQ(t[1], 0.1);
    EXPECT_EQ(t[2], 0.2);
    EXPECT_EQ(t[10], 1.0);
    EXPECT_EQ(s.rig.run.IndexMassiv(), 11);
}

TEST(AcquisitionRun, ZeroLevelRestartIsStrict) {
    struct Case {
        std::uint16_t up;
        bool restarts;
    };
    // Zero level 20: a sample of 21 units restarts the curve, 20 and 19 never do.
    for (const auto& c : {Case{21, true}, Case{20, false}, Case{19, false}}) {
        Scripted s({}, 0);
        s.port.script.clear();
        s.port.fallback = c.up;
        s.rig.run.Start();
        s.clock.advance(Millis(10000));
        EXPECT_EQ(s.rig.run.NomNach_U() > 0, c.restarts) << c.up;
        EXPECT_EQ(s.rig.run.startFound(), c.restarts) << c.up;
    }
}

TEST(AcquisitionRun, SmoothingHalvesJumpsAboveTheNoiseLevel) {
    // After the start: six points at 500, then a jump.
    struct Case {
        std::uint16_t jump;
        std::vector<std::uint16_t> allowed;
    };
    for (const auto& c : {Case{511, {505, 506}}, Case{509, {509}}, Case{489, {494, 495}}}) {
        std::vector<std::optional<std::uint16_t>> values(9, std::uint16_t{500});
        values.push_back(c.jump);
        Scripted s(values);
        s.rig.settings.studyMinutes = 1;
        s.rig.run.Start();
        s.rig.runUntilIdle(Millis(5 * 60 * 1000));
        const auto stored = s.rig.storedValues();
        ASSERT_GE(stored.size(), 8u);
        // values[2] is stored at index 0, so the jump (values[9]) lands at index 7.
        EXPECT_EQ(stored[6], 500);
        EXPECT_NE(std::find(c.allowed.begin(), c.allowed.end(), stored[7]), c.allowed.end())
            << c.jump << " stored as " << stored[7];
    }
}

TEST(AcquisitionRun, BringingToTheInitialLevel) {
    std::vector<std::optional<std::uint16_t>> values = {std::uint16_t{731}, std::uint16_t{731},
                                                        std::uint16_t{731}, std::uint16_t{741}};
    Scripted s(values);
    s.rig.settings.studyMinutes = 1;
    s.rig.settings.bringToLevel = true;
    s.rig.settings.initialLevel = 200;
    s.rig.run.Start();
    s.rig.runUntilIdle(Millis(5 * 60 * 1000));
    const auto stored = s.rig.storedValues();
    ASSERT_EQ(stored.size(), 11u);
    EXPECT_EQ(stored[0], 200);
    EXPECT_EQ(stored[1], 210);
    EXPECT_EQ(s.rig.view.initialValue, "200");
}

TEST(AcquisitionRun, TenEmptyReadBacksPauseAndResumeAndTheHundredthStops) {
    std::vector<std::optional<std::uint16_t>> values = {std::uint16_t{600}, std::uint16_t{600},
                                                        std::uint16_t{600}, std::uint16_t{600}};
    for (int i = 0; i < 10; ++i) {
        values.push_back(std::nullopt);
    }
    Scripted s(values);
    s.port.fallback = 600;
    s.rig.run.Start();
    Millis shownBefore{0};  // what the status-bar clock showed last while running
    for (int guard = 0; s.rig.run.state() != RunState::Paused && guard < 100000; ++guard) {
        shownBefore = s.rig.run.elapsed();
        s.clock.advance(Millis(5));
    }
    ASSERT_EQ(s.rig.run.state(), RunState::Paused);
    EXPECT_EQ(s.rig.run.NomOchibok(), 10);
    EXPECT_EQ(s.rig.view.currentValue, "XXX");
    const Millis pausedAt = shownBefore;
    s.clock.advance(Millis(60));
    EXPECT_EQ(s.rig.run.state(), RunState::Measuring);  // resumed after 50 ms
    // The clock goes on from the paused time (whole seconds) plus 6 s.
    EXPECT_GE(s.rig.run.elapsed(), std::chrono::duration_cast<std::chrono::seconds>(pausedAt) + Millis(6000));

    // Now the analyser falls silent for good.
    s.port.fallback.reset();
    s.rig.runUntilIdle(Millis(10 * 60 * 1000));
    EXPECT_EQ(s.rig.run.state(), RunState::Idle);
    EXPECT_EQ(s.rig.view.errors, std::vector<std::string>{texts::kNoAnswer});
    EXPECT_TRUE(s.rig.view.deviceMissing);
    EXPECT_FALSE(s.rig.link.isOpen());
    EXPECT_TRUE(s.rig.view.controls.startVisible);
}

TEST(AcquisitionRun, TimeAxisStepsOncePerTenMinutes) {
    Scripted s({std::uint16_t{600}});
    s.rig.settings.studyMinutes = 25;
    s.rig.run.Start();
    s.rig.runUntilIdle(Millis(30 * 60 * 1000));
    std::vector<int> steps;
    for (const int a : s.rig.view.axis) {
        if (a != 70) {
            steps.push_back(a);
        }
    }
    EXPECT_EQ(steps, (std::vector<int>{10, 20, 30}));
}

TEST(AcquisitionRun, MissingLinkStopsTheStudy) {
    Scripted s({std::uint16_t{600}});
    s.rig.run.Start();
    s.clock.advance(Millis(2000));
    s.port.close();
    s.clock.advance(Millis(200));
    EXPECT_EQ(s.rig.run.state(), RunState::Idle);
    EXPECT_EQ(s.rig.view.errors, std::vector<std::string>{texts::kNoPort});
}

TEST(AcquisitionRun, CancelledDialogGivesTheStartButtonBack) {
    Scripted s({std::uint16_t{600}});
    s.rig.view.decision.kind = NewStudyDecision::Kind::Cancel;
    s.rig.run.Start();
    EXPECT_EQ(s.rig.run.state(), RunState::Idle);
    EXPECT_TRUE(s.rig.view.controls.startEnabled);
    EXPECT_TRUE(s.rig.store.rows.empty());
}

// A database that refuses writes for a while: the study goes on, the user hears
// of it once, and the next write that goes through holds every point.
TEST(AcquisitionRun, FailingStoreNeitherStopsTheStudyNorLosesPoints) {
    Scripted s({std::uint16_t{600}});
    s.rig.settings.studyMinutes = 2;
    s.rig.run.Start();
    while (s.rig.run.IndexMassiv() < 4) {
        s.clock.advance(Millis(100));
    }
    s.rig.store.failing = true;
    while (s.rig.run.IndexMassiv() < 12) {
        s.clock.advance(Millis(100));
    }
    EXPECT_TRUE(s.rig.run.studyActive());
    EXPECT_EQ(s.rig.view.storeFailures, std::vector<std::string>{"база данных занята"});
    EXPECT_GE(s.rig.store.failedWrites, 8);
    EXPECT_EQ(s.rig.storedValues().size(), 4u);
    s.rig.store.failing = false;
    s.rig.runUntilIdle(Millis(10 * 60 * 1000));
    EXPECT_EQ(s.rig.view.recoveries, 1);
    EXPECT_EQ(s.rig.storedValues().size(), 21u);
    EXPECT_TRUE(s.rig.view.errors.empty());
    EXPECT_FALSE(s.rig.view.keptCurve.has_value());
}

// Still failing at the end: one last try, then the whole curve is handed over.
TEST(AcquisitionRun, CurveOfAStudyEndingWhileWritesFailIsHandedOver) {
    Scripted s({std::uint16_t{600}});
    s.rig.settings.studyMinutes = 1;
    s.rig.run.Start();
    while (s.rig.run.IndexMassiv() < 2) {
        s.clock.advance(Millis(100));
    }
    s.rig.store.failing = true;
    s.rig.runUntilIdle(Millis(10 * 60 * 1000));
    EXPECT_EQ(s.rig.run.state(), RunState::Idle);
    EXPECT_EQ(s.rig.view.ended.size(), 1u);
    ASSERT_TRUE(s.rig.view.keptCurve.has_value());
    EXPECT_EQ(decodeCurve(*s.rig.view.keptCurve).samples.size(), 11u);
    EXPECT_EQ(s.rig.storedValues().size(), 2u);
    EXPECT_TRUE(s.rig.store.finished.empty());  // a row that is not whole is not passed on as finished
}

// A study that ended with its row whole is passed on once (the LIS queue takes it there); the link
// lost afterwards passes on nothing again.
TEST(AcquisitionRun, AFinishedStudyIsPassedOnOnce) {
    Scripted s({std::uint16_t{600}});
    s.rig.settings.studyMinutes = 1;
    s.rig.run.Start();
    s.rig.runUntilIdle(Millis(10 * 60 * 1000));
    ASSERT_EQ(s.rig.run.state(), RunState::Idle);
    s.port.close();
    s.clock.advance(Millis(200));
    EXPECT_EQ(s.rig.store.finished, std::vector<std::int64_t>{1});
}

TEST(AcquisitionRun, StudyWhoseRowCannotBeCreatedDoesNotStart) {
    Scripted s({std::uint16_t{600}});
    s.rig.store.failing = true;
    s.rig.run.Start();
    EXPECT_EQ(s.rig.run.state(), RunState::Idle);
    EXPECT_EQ(s.rig.view.errors, std::vector<std::string>{"занято"});
    EXPECT_TRUE(s.rig.view.controls.startEnabled);
}

// Only "Приводить" is locked during a study; a study time changed meanwhile takes effect.
TEST(AcquisitionRun, SettingsTakeEffectMidStudyExceptBringingToLevel) {
    Scripted s({std::uint16_t{600}});
    s.rig.settings.studyMinutes = 5;
    s.rig.settings.bringToLevel = false;
    s.rig.run.Start();
    EXPECT_EQ(s.rig.run.state(), RunState::Opening);  // "LED=1" and "Heat=1" first
    while (s.rig.run.IndexMassiv() < 3) {
        s.clock.advance(Millis(100));
    }
    s.rig.settings.studyMinutes = 1;
    s.rig.settings.bringToLevel = true;
    s.rig.settings.initialLevel = 900;
    s.rig.runUntilIdle(Millis(10 * 60 * 1000));
    const auto stored = s.rig.storedValues();
    EXPECT_EQ(stored.size(), 11u);  // ended at the new study time
    EXPECT_EQ(stored.back(), 600);  // not brought to the level switched on mid-study
}

// A port lost while it still sends its open sequence ends the study that waited for it.
TEST(AcquisitionRun, PortLostBeforeItIsReadyEndsTheStart) {
    Scripted s({std::uint16_t{600}});
    s.rig.run.Start();
    ASSERT_EQ(s.rig.run.state(), RunState::Opening);
    s.clock.advance(Millis(500));
    s.rig.link.close();
    EXPECT_EQ(s.rig.run.state(), RunState::Idle);
    EXPECT_EQ(s.rig.view.errors, std::vector<std::string>{texts::kNoPort});
    EXPECT_EQ(s.port.requests, 0);
}

TEST(AcquisitionRun, PauseStoresNothingAndResumeContinuesTheCurve) {
    Scripted s({std::uint16_t{600}});
    s.rig.settings.studyMinutes = 2;
    s.rig.run.Start();
    while (s.rig.run.IndexMassiv() < 5) {
        s.clock.advance(Millis(100));
    }
    s.rig.run.Pause();
    const auto writes = s.rig.store.rows[0].writes;
    s.clock.advance(Millis(60000));
    EXPECT_EQ(s.rig.store.rows[0].writes, writes);
    EXPECT_TRUE(s.rig.view.controls.stopEnabled);
    s.rig.run.Resume();
    s.rig.runUntilIdle(Millis(10 * 60 * 1000));
    EXPECT_EQ(s.rig.storedValues().size(), 21u);
    EXPECT_EQ(s.rig.run.buffers().time[20], 2.0);
}

// Stopped after a few points of a flat start: A2, T2, KTA, MA and ITS were never reached, and the
// row keeps them empty (not the 0 the pass computes for them), as the live grid shows them.
TEST(AcquisitionRun, AStudyStoppedEarlyKeepsTheValuesItNeverReachedEmpty) {
    Scripted s({std::uint16_t{600}}, 0);  // the sample from the first reply: no rise from a zero level
    s.rig.run.Start();
    while (s.rig.run.IndexMassiv() < 5) {
        s.clock.advance(Millis(100));
    }
    s.rig.run.Pause();
    s.rig.run.Stop();
    ASSERT_EQ(s.rig.store.rows.size(), 1u);
    const auto& fields = s.rig.store.rows[0].fields;
    EXPECT_EQ(fields[0], 600.0);  // A0
    for (const int k : {5, 6, 7, 16, 17}) {
        EXPECT_FALSE(fields[static_cast<std::size_t>(k - 1)].has_value()) << "slot " << k;
        EXPECT_FALSE(s.rig.grid.shown(k)) << "slot " << k;
        EXPECT_EQ(s.rig.engine.state().value(k), 0.0) << "slot " << k;
    }
}

// The points before the start (the needle at the zero level, then the jump) make the pass "find" A2 at
// the jump, with KTA, MA and ITS; the start clears the curve, and the row keeps none of those values.
TEST(AcquisitionRun, AStudyStoppedEarlyAfterTheStartKeepsNoValueOfThePointsBeforeIt) {
    Scripted s({std::uint16_t{600}});  // three replies at the zero level, then the sample
    s.rig.run.Start();
    while (s.rig.run.IndexMassiv() < 5) {
        s.clock.advance(Millis(100));
    }
    s.rig.run.Pause();
    s.rig.run.Stop();
    ASSERT_TRUE(s.rig.run.startFound());
    ASSERT_EQ(s.rig.store.rows.size(), 1u);
    const auto& fields = s.rig.store.rows[0].fields;
    EXPECT_EQ(fields[0], 600.0);  // A0
    for (const int k : {5, 6, 7, 16, 17}) {
        EXPECT_FALSE(fields[static_cast<std::size_t>(k - 1)].has_value()) << "slot " << k;
    }
}

TEST(AcquisitionRun, TwoAnalysersKeepTheirOwnState) {
    device::ManualClock clock;
    device::AnalyserConfig c1;
    c1.curve = device::workedCurve();
    c1.startDelay = Millis(2000);
    device::AnalyserConfig c2 = c1;
    c2.curve = device::noisyCurve(5);
    c2.startDelay = Millis(9000);
    device::AnalyserModel m1(c1);
    device::AnalyserModel m2(c2);
    device::SimulatedSerialPort p1(m1, clock);
    device::SimulatedSerialPort p2(m2, clock);
    Rig a(clock, p1, 1);
    Rig b(clock, p2, 2);
    p1.setReceiver([&](std::span<const std::uint8_t> x) { a.link.onReceive(x); });
    p2.setReceiver([&](std::span<const std::uint8_t> x) { b.link.onReceive(x); });
    a.settings.studyMinutes = 3;
    b.settings.studyMinutes = 2;
    a.run.Start();
    clock.advance(Millis(4000));
    b.run.Start();
    clock.advance(Millis(30000));
    const Millis before = a.run.elapsed();
    b.run.Pause();  // pausing analyser 2 leaves analyser 1's clock alone
    clock.advance(Millis(1000));
    EXPECT_EQ(a.run.elapsed(), before + Millis(1000));
    b.run.Resume();
    while (a.run.studyActive() || b.run.studyActive()) {
        clock.advance(Millis(100));
    }
    EXPECT_EQ(a.storedValues().size(), 31u);
    EXPECT_EQ(b.storedValues().size(), 21u);
    EXPECT_EQ(a.storedValues()[0], 500);
    const auto first = a.storedValues();
    EXPECT_NE(b.storedValues(), std::vector<std::uint16_t>(first.begin(), first.begin() + 21));
    EXPECT_EQ(std::count_if(p2.log.begin(), p2.log.end(),
                            [](const auto& f) { return f.text == "LCD1=Исследование!"; }),
              1);
    // Analyser 2 never asks twice while a reply is awaited.
    int sends = 0;
    for (const auto& f : p2.log) {
        sends += f.text == "Send" ? 1 : 0;
    }
    EXPECT_LT(sends, 60);
}

TEST(AcquisitionRun, WifiLinkRunsTheStudyOfAnalyserOne) {
    device::ManualClock clock;
    device::AnalyserConfig config;
    config.curve = device::workedCurve();
    config.startDelay = Millis(2000);
    device::AnalyserModel model(config);
    device::SimulatedTcpClient tcp(model, clock);
    device::testing::FakeSerialPort unusedPort(clock);
    device::testing::RecordingObserver ui;
    device::SerialLink port(1, unusedPort, clock, ui);
    device::WifiLink wifi(tcp, clock, ui);
    tcp.setHandlers([&] { wifi.onConnected(); }, [&] { wifi.onConnectFailed(); });
    wifi.connect("127.0.0.1", "10001");
    clock.advance(Millis(2000));
    ASSERT_TRUE(wifi.isConnected());

    IndicatorEngine engine([] { return IndicatorSettings{}; });
    IndicatorCells grid;
    engine.setLiveDisplay(1, &grid);
    testing::FakeStore store;
    testing::FakeView view;
    StudySettings settings;
    settings.studyMinutes = 1;
    AcquisitionRun run(RunConfig::analyser1(), port, &wifi, clock, engine, grid, store, view, ui,
                       [&] { return settings; });
    run.Start();
    while (run.studyActive()) {
        clock.advance(Millis(100));
    }
    EXPECT_EQ(decodeCurve(store.rows[0].blob).samples.size(), 11u);
    EXPECT_FALSE(unusedPort.isOpen());
    EXPECT_TRUE(ui.errors.empty());
}

}  // namespace
}  // namespace torvel::acquisition

namespace torvel::acquisition {
namespace {

// The run's log: its start, the start found, each failed write and the recovery, its end.
TEST(AcquisitionRun, LogsItsCourseAndItsStoreFailures) {
    device::testing::RecordingSink sink;
    sink.debug = false;
    device::ManualClock clock;
    clock.setLogSink(sink);
    ScriptedPort port(clock);
    for (int i = 0; i < 3; ++i) {
        port.script.push_back(0);
    }
    port.fallback = 600;
    Rig rig(clock, port);
    port.receiver = [&rig](std::span<const std::uint8_t> b) { rig.link.onReceive(b); };
    rig.settings.studyMinutes = 1;
    rig.run.Start();
    while (rig.run.IndexMassiv() < 3) {
        clock.advance(Millis(100));
    }
    rig.store.failing = true;
    while (rig.run.IndexMassiv() < 5) {
        clock.advance(Millis(100));
    }
    rig.store.failing = false;
    rig.runUntilIdle(Millis(5 * 60 * 1000));

    const auto lines = sink.texts(device::LogCategory::Run);
    ASSERT_GE(lines.size(), 4U);
    EXPECT_EQ(lines[0].rfind("analyser 1: study started, row 1, period ", 0), 0U) << lines[0];
    EXPECT_EQ(lines[1], "analyser 1: sampling on the serial port");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "analyser 1: start found"), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "analyser 1: row 1 not written: база данных занята"),
              rig.store.failedWrites);
    EXPECT_GE(rig.store.failedWrites, 2);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "analyser 1: row 1 written again"), 1);
    EXPECT_EQ(lines.back(), "analyser 1: study ended, row 1");
    for (const auto& l : sink.lines) {
        EXPECT_NE(l.level, device::LogLevel::Debug) << l.text;
    }
}

}  // namespace
}  // namespace torvel::acquisition
