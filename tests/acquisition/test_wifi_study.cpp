// Studies over the Wi-Fi link on the manual clock: slow and faulty replies, and a
// connection the analyser closes.
#include <gtest/gtest.h>

#include <algorithm>

#include "acquisition/acquisition_texts.h"
#include "device/link_texts.h"
#include "run_rig.h"

namespace torvel::acquisition {
namespace {

using device::Millis;

// Analyser 1 connected over Wi-Fi to the in-process analyser model, port 1 closed.
struct WifiStudy {
    explicit WifiStudy(device::Faults faults)
        : model([&] {
              device::AnalyserConfig c;
              c.curve = device::workedCurve();
              c.startDelay = Millis(2000);
              c.faults = faults;
              c.seed = 7;
              return c;
          }()),
          tcp(model, clock),
          closedPort(clock),
          port(1, closedPort, clock, ui),
          wifi(tcp, clock, ui),
          engine([] { return IndicatorSettings{}; }),
          run(RunConfig::analyser1(), port, &wifi, clock, engine, grid, store, view, ui,
              [this] { return settings; }) {
        engine.setLiveDisplay(1, &grid);
        settings.studyMinutes = 1;
        tcp.setHandlers([this] { wifi.onConnected(); }, [this] { wifi.onConnectFailed(); });
        wifi.connect("127.0.0.1", "10001");
    }
    // Connects, runs a one-minute study to its end and returns how long it took.
    long runStudy() {
        clock.advance(Millis(2000));
        EXPECT_TRUE(wifi.ready());
        const Millis begin = clock.now();
        run.Start();
        while (run.studyActive() && clock.now() < begin + Millis(200000)) {
            clock.advance(Millis(100));
        }
        EXPECT_FALSE(run.studyActive());
        EXPECT_TRUE(view.errors.empty());
        return (clock.now() - begin).count();
    }
    [[nodiscard]] std::vector<long> sendTimes() const {
        std::vector<long> t;
        for (const auto& f : tcp.log) {
            if (f.text == "Send") {
                t.push_back(f.time.count());
            }
        }
        return t;
    }
    [[nodiscard]] std::vector<std::uint16_t> served() const {
        std::vector<std::uint16_t> v;
        for (const auto& f : tcp.log) {
            if (f.text == "Send" && f.servedValue) {
                v.push_back(*f.servedValue);
            }
        }
        return v;
    }
    [[nodiscard]] std::vector<std::uint16_t> stored() const {
        return store.rows.empty() ? std::vector<std::uint16_t>{} : decodeCurve(store.rows[0].blob).samples;
    }

    device::ManualClock clock;
    device::AnalyserModel model;
    device::SimulatedTcpClient tcp;
    device::testing::FakeSerialPort closedPort;
    device::testing::RecordingObserver ui;
    device::SerialLink port;
    device::WifiLink wifi;
    IndicatorEngine engine;
    IndicatorCells grid;
    testing::FakeStore store;
    testing::FakeView view;
    StudySettings settings;
    AcquisitionRun run;
};

// However slow the network, every point of a one-minute study is stored, each
// the value the analyser served for it, and the analyser is asked once per due
// sample (once a second before the start is found, every 6 s after), one request
// at a time.
TEST(WifiStudy, SlowRepliesStoreEveryPointAndKeepThePollRate) {
    for (const long latency : {60L, 150L, 500L}) {
        SCOPED_TRACE(latency);
        device::Faults faults;
        faults.delay = Millis(latency);
        WifiStudy s(faults);
        const long took = s.runStudy();
        const auto stored = s.stored();
        const auto served = s.served();
        ASSERT_EQ(stored.size(), 11u);
        ASSERT_GE(served.size(), stored.size());
        EXPECT_TRUE(std::equal(stored.begin(), stored.end(), served.end() - 11));

        const auto sends = s.sendTimes();
        const long seconds = took / 1000;
        EXPECT_LE(static_cast<long>(sends.size()), seconds / 6 + 8 + 2);  // 6 s steps, detection, the first
        for (std::size_t i = 1; i < sends.size(); ++i) {
            EXPECT_GE(sends[i] - sends[i - 1], latency) << i;  // never asked again before the reply
        }
        EXPECT_LT(took, 80000);  // a minute and the start: no restarts
    }
}

// Lost, broken and split replies on a slow network: the study still ends on time
// with eleven points, every one a value the analyser served, in order.
TEST(WifiStudy, LostBrokenAndSplitRepliesLoseNoPoint) {
    device::Faults faults;
    faults.delay = Millis(150);
    faults.dropFraction = 0.2;
    faults.corruptFraction = 0.2;
    faults.split = true;
    WifiStudy s(faults);
    const long took = s.runStudy();
    const auto stored = s.stored();
    ASSERT_EQ(stored.size(), 11u);
    const auto served = s.served();
    auto from = served.begin();
    for (const auto v : stored) {
        from = std::find(from, served.end(), v);
        ASSERT_NE(from, served.end()) << v;
        ++from;
    }
    EXPECT_LT(took, 80000);
}

// The analyser closes the connection, before the study could begin on it or in
// the middle: the study ends with a message naming Wi-Fi, its points kept.
TEST(WifiStudy, ClosedConnectionEndsTheStudyNamingWifi) {
    for (const bool midStudy : {false, true}) {
        SCOPED_TRACE(midStudy);
        device::Faults faults;
        faults.delay = Millis(150);
        WifiStudy s(faults);
        s.clock.advance(Millis(500));  // connected, the open sequence still running
        ASSERT_TRUE(s.wifi.isConnected());
        s.run.Start();
        ASSERT_EQ(s.run.state(), RunState::Opening);
        if (midStudy) {
            s.clock.advance(Millis(20000));
            ASSERT_FALSE(s.stored().empty());
        }
        const auto kept = s.stored();
        s.tcp.disconnectFromHost();
        s.wifi.onDisconnected();
        s.clock.advance(Millis(1000));
        EXPECT_FALSE(s.run.studyActive());
        EXPECT_EQ(s.view.errors, std::vector<std::string>{device::texts::kWifiClosed});
        EXPECT_EQ(s.stored(), kept);
    }
}

}  // namespace
}  // namespace torvel::acquisition
