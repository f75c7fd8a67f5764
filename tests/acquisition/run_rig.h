// A study run wired to an in-process analyser on the manual clock.
#pragma once

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "../device/fake_links.h"
#include "acquisition/acquisition_run.h"
#include "device/analyser_model.h"
#include "device/commands.h"
#include "device/packet.h"
#include "tests/support/manual_clock.h"
#include "tests/support/simulated_links.h"

namespace torvel::acquisition::testing {

using device::Millis;

class FakeStore final : public StudyStore {
  public:
    StoreResult createStudy(int period, std::int64_t& row) override {
        if (failing) {
            return StoreResult::failed("занято");
        }
        rows.push_back({period, {}, {}, 0, false});
        row = static_cast<std::int64_t>(rows.size());
        return {};
    }
    StoreResult storePoint(std::int64_t row, const Blob& blob, const IndicatorFields& fields) override {
        if (failing) {
            ++failedWrites;
            return StoreResult::failed("база данных занята");
        }
        auto& r = rows.at(static_cast<std::size_t>(row - 1));
        r.blob = blob;
        for (std::size_t k = 0; k < fields.size(); ++k) {
            if (fields[k] || r.restarted) {
                r.fields[k] = fields[k];
            }
        }
        r.restarted = false;
        ++r.writes;
        return {};
    }
    void curveRestarted(std::int64_t row) override {
        rows.at(static_cast<std::size_t>(row - 1)).restarted = true;
    }
    StoreResult finishStudy(std::int64_t row, const Blob& blob, const IndicatorFields&) override {
        finished.push_back(row);
        EXPECT_EQ(blob, rows.at(static_cast<std::size_t>(row - 1)).blob);  // the row is whole
        return {};
    }
    struct Row {
        int period;
        Blob blob;
        IndicatorFields fields;
        int writes;
        bool restarted = false;  // the next write rewrites every field
    };
    std::vector<Row> rows;
    std::vector<std::int64_t> finished;  // rows passed on as finished studies
    bool failing = false;                // every write fails while set
    int failedWrites = 0;
};

class FakeView final : public AcquisitionView {
  public:
    NewStudyDecision askNewStudy() override { return decision; }
    void studyStarted(std::int64_t) override {}
    void clearLiveCurve() override { livePoints.clear(); }
    void addLivePoint(double minutes, double value) override { livePoints.emplace_back(minutes, value); }
    void setCurrentValue(std::string_view text) override { currentValue = text; }
    void setInitialValue(std::string_view text) override { initialValue = text; }
    void clearRunningGrid() override {}
    void pointStored(int) override {}
    void setTimeAxis(int max) override { axis.push_back(max); }
    void setComparisonTimeAxis(int) override {}
    void controlsChanged(const RunControls& c) override { controls = c; }
    void setDeviceMissing(bool shown) override { deviceMissing = shown; }
    void showError(std::string_view text) override { errors.emplace_back(text); }
    void showStudyEnded(std::string_view text) override { ended.emplace_back(text); }
    void stopDeviceTest() override {}
    void storeFailed(std::string_view reason) override { storeFailures.emplace_back(reason); }
    void storeRecovered() override { ++recoveries; }
    void curveNotStored(std::int64_t, const Blob& blob) override { keptCurve = blob; }

    std::vector<std::string> storeFailures;
    int recoveries = 0;
    std::optional<Blob> keptCurve;
    NewStudyDecision decision{NewStudyDecision::Kind::Start, 3};
    std::vector<std::pair<double, double>> livePoints;
    std::string currentValue;
    std::string initialValue;
    std::vector<int> axis;
    RunControls controls;
    bool deviceMissing = false;
    std::vector<std::string> errors;
    std::vector<std::string> ended;
};

// A port whose analyser answers each "Send" with the next scripted value
// (nothing for an empty entry) 5 ms later.
class ScriptedPort final : public device::testing::ScriptedPortBase {
  public:
    using ScriptedPortBase::ScriptedPortBase;
    void write(const device::Bytes& bytes) override {
        if (bytes != device::buildFrame(device::commands::kSend)) {
            return;
        }
        ++requests;
        std::optional<std::uint16_t> v = fallback;
        if (!script.empty()) {
            v = script.front();
            script.pop_front();
        }
        if (v) {
            replyLater(device::encodePacket(*v, "37,00", 2900, 200, 100));
        }
    }
    std::deque<std::optional<std::uint16_t>> script;
    std::optional<std::uint16_t> fallback = 500;
    int requests = 0;
};

// Analyser n on a port (scripted or modelled) with everything a run needs.
struct Rig {
    Rig(device::ManualClock& c, device::SerialPortDevice& port, int nom = 1)
        : clock(c),
          link(nom, port, clock, linkUi),
          engine([] { return IndicatorSettings{}; }),
          run(nom == 1 ? RunConfig::analyser1() : RunConfig::analyser2(), link, nullptr, clock, engine, grid,
              store, view, linkUi, [this] { return settings; }) {
        engine.setLiveDisplay(nom, &grid);
    }
    device::ManualClock& clock;
    device::testing::RecordingObserver linkUi;
    device::SerialLink link;
    IndicatorEngine engine;
    IndicatorCells grid;
    FakeStore store;
    FakeView view;
    StudySettings settings;
    AcquisitionRun run;

    // Runs until the study is idle again or `limit` of simulated time has passed.
    void runUntilIdle(Millis limit) {
        const Millis until = clock.now() + limit;
        while (run.studyActive() && clock.now() < until) {
            clock.advance(Millis(100));
        }
    }
    [[nodiscard]] std::vector<std::uint16_t> storedValues() const {
        const auto& b = store.rows.back().blob;
        return decodeCurve(b).samples;
    }
};

}  // namespace torvel::acquisition::testing
