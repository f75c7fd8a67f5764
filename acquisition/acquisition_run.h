// The study run of one analyser: start, the sampling clock, the read-back with
// start detection, smoothing and level shift, storing after every point,
// pause, resume, stop and the automatic end. One class for both analysers; the
// differences come in through RunConfig.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "acquisition/acquisition_io.h"
#include "acquisition/comparison_axis.h"
#include "core/indicators.h"
#include "core/study_record.h"
#include "device/link_io.h"
#include "device/log_sink.h"
#include "device/serial_link.h"
#include "device/timers.h"
#include "device/wifi_link.h"

namespace torvel::acquisition {

using device::Millis;

struct RunConfig {
    int nom = 1;                         // the analyser's number: its live grid and combined-chart slot
    Millis samplingTick{155};            // Timer_Sbor_1 155 ms, Timer_Sbor_2 10 ms
    Millis serialReadBack{150};          // Timer_Priem_1 150 ms, Timer_Priem_2 120 ms
    bool wifiAllowed = true;             // only analyser 1 uses the Wi-Fi link
    bool resyncAfterTenEmpty = true;     // analyser 1 pauses and resumes after 10 empty read-backs
    bool disableStartButton = true;      // analyser 1 disables its start button while starting
    bool closePortWhenLinkLost = false;  // analyser 2 closes its port when the link is gone
    std::string lcdStudy;                // display text at start
    std::string deviceMissing;           // the warning label's text

    static RunConfig analyser1();
    static RunConfig analyser2();
};

// Opening: started, waiting for the link's open sequence; Waiting: sampling, before the start is detected.
enum class RunState { Idle, Opening, Waiting, Measuring, Paused };

class AcquisitionRun {
  public:
    AcquisitionRun(RunConfig config, device::SerialLink& port, device::WifiLink* wifi,
                   device::TimerFactory& timers, IndicatorEngine& engine, IndicatorCells& grid,
                   StudyStore& store, AcquisitionView& view, device::LinkObserver& linkUi,
                   std::function<StudySettings()> settings);
    ~AcquisitionRun();
    AcquisitionRun(const AcquisitionRun&) = delete;
    AcquisitionRun& operator=(const AcquisitionRun&) = delete;

    // The runs of both analysers share the combined chart's axis (each run has its own until then).
    void shareComparisonAxis(ComparisonAxis& axis) { comparisonAxis_ = &axis; }

    // The four buttons.
    void Start();
    void Pause();
    void Resume();
    void Stop();
    // The program closes under the study: it ends as Stop ends it (the row kept as written, the
    // analyser's display back to its idle text), without the end-of-study message.
    void endAtExit();

    [[nodiscard]] RunState state() const;
    [[nodiscard]] bool Enable_Issled() const { return enabled_; }
    // A study is running or paused (its row may still grow).
    [[nodiscard]] bool studyActive() const { return active_; }
    [[nodiscard]] const RunControls& controls() const { return controls_; }

    // Study time for the status-bar clock: now - StartTime + PauseTime.
    [[nodiscard]] Millis elapsed() const;
    [[nodiscard]] int Nom_Toch() const { return Nom_Toch_; }
    [[nodiscard]] int Nom_Otsch() const { return Nom_Otsch_; }
    [[nodiscard]] int Interval_Ozifr() const { return Interval_Ozifr_; }
    [[nodiscard]] int NomNach_U() const { return NomNach_U_; }
    [[nodiscard]] int NomOchibok() const { return NomOchibok_; }
    [[nodiscard]] bool startFound() const { return LB_U_Nach_Obn_; }
    [[nodiscard]] int IndexMassiv() const { return buffers_.IndexMassiv; }
    [[nodiscard]] const CurveBuffers& buffers() const { return buffers_; }
    [[nodiscard]] const Blob& blob() const { return blob_; }
    [[nodiscard]] std::int64_t row() const { return row_; }
    [[nodiscard]] int BottomAxisMaximum() const { return BottomAxisMaximum_; }
    [[nodiscard]] const std::string& currentValueText() const { return LB_U_; }

  private:
    // Expires with the run: a Wi-Fi reply that comes after the run has gone is dropped.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    struct Chosen;
    enum class Link { None, Serial, Wifi };

    void Timer_SborTimer();
    void readBack(const device::Bytes& reply, Link link);
    void takeSample(std::uint16_t raw);
    void storePoint(double value);
    void writeRow();
    [[nodiscard]] bool linkReady() const;
    void linkBecameReady();
    void beginSampling();
    // The settings as they are now, with "Приводить" as it was at the start.
    [[nodiscard]] StudySettings settingsNow() const;
    void finishStoring();
    void detectStart();
    void stepTimeAxis();
    void errorStop(bool noAnswer);
    // Stop and endAtExit: `tell` shows the end-of-study message.
    void end(bool tell);
    void setControls(const RunControls& c);
    void endStartAttempt();
    [[nodiscard]] Link chooseLink() const;
    // A line of the run's log, prefixed with its analyser.
    template <typename MakeText>
    void logLine(device::LogLevel level, MakeText&& text) {
        log_.write(device::LogCategory::Run, level,
                   [&] { return "analyser " + std::to_string(config_.nom) + ": " + text(); });
    }

    RunConfig config_;
    device::SerialLink& port_;
    device::WifiLink* wifi_;
    device::TimerFactory& timers_;
    IndicatorEngine& engine_;
    IndicatorCells& grid_;
    StudyStore& store_;
    AcquisitionView& view_;
    device::LinkObserver& linkUi_;
    std::function<StudySettings()> settings_;
    device::LogSink& log_;

    std::unique_ptr<device::Timer> sampling_;     // Timer_Sbor
    std::unique_ptr<device::Timer> serialReply_;  // Timer_Priem
    std::unique_ptr<device::Timer> resume_;       // the 50 ms between pause and resume

    RunControls controls_;
    bool enabled_ = false;  // Enable_Issled
    bool active_ = false;
    Millis StartTime_{0};
    Millis PauseTime_{0};
    int Nom_Otsch_ = 0;
    int Nom_Toch_ = 0;
    int Interval_Ozifr_ = 1;
    int NomNach_U_ = 0;
    bool LB_U_Nach_Obn_ = false;
    int NomOchibok_ = 0;
    double Znach_U_ = 0;
    double Previous_Znach_U_ = 0;
    double Delta_U_Nach_ = 0;
    CurveBuffers buffers_;
    Blob blob_;
    IndicatorFields lastFields_{};
    bool storeFailing_ = false;
    std::int64_t row_ = 0;
    bool rowOpen_ = false;  // the study of row_ has not been passed on as finished yet
    bool Chart_Axis_Korr_ = true;
    int BottomAxisMaximum_ = 70;
    std::string LB_U_ = "XXX";
    ComparisonAxis ownAxis_;
    ComparisonAxis* comparisonAxis_ = &ownAxis_;
    bool bringToLevel_ = false;
    bool awaitingLink_ = false;   // started; sampling begins when the link's open sequence is through
    Link lastLink_ = Link::None;  // the link the study last used, which a lost link's message names
};

}  // namespace torvel::acquisition
