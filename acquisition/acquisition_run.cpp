#include "acquisition/acquisition_run.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "acquisition/acquisition_texts.h"
#include "device/command_router.h"
#include "device/commands.h"
#include "device/link_texts.h"
#include "device/packet.h"

namespace torvel::acquisition {

namespace {

// Sample values are kept as hundreds of units (raw × 0.01) in doubles, each
// expression evaluated in extended precision as the indicator pass does.
using ext = long double;

// The label's number: the value in units, rounded half away from zero.
long long shownUnits(double hundreds) {
    return std::llround(static_cast<ext>(hundreds) * 100.0L);
}

// "000": at least three digits.
std::string threeDigits(long long units) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%03lld", units);
    return buf;
}

constexpr int kResyncEmpty = 10;
constexpr int kGiveUpEmpty = 100;
constexpr Millis kResyncPause{50};

}  // namespace

RunConfig RunConfig::analyser1() {
    RunConfig c;
    c.lcdStudy = std::string(device::commands::kLcdStudy1);
    c.deviceMissing = texts::kDeviceMissing1;
    return c;
}

RunConfig RunConfig::analyser2() {
    RunConfig c;
    c.nom = 2;
    c.samplingTick = Millis(10);
    c.serialReadBack = Millis(120);
    c.wifiAllowed = false;
    c.resyncAfterTenEmpty = false;
    c.disableStartButton = false;
    c.closePortWhenLinkLost = true;
    c.lcdStudy = std::string(device::commands::kLcdStudy2);
    c.deviceMissing = texts::kDeviceMissing2;
    return c;
}

AcquisitionRun::AcquisitionRun(RunConfig config, device::SerialLink& port, device::WifiLink* wifi,
                               device::TimerFactory& timers, IndicatorEngine& engine, IndicatorCells& grid,
                               StudyStore& store, AcquisitionView& view, device::LinkObserver& linkUi,
                               std::function<StudySettings()> settings)
    : config_(std::move(config)),
      port_(port),
      wifi_(config_.wifiAllowed ? wifi : nullptr),
      timers_(timers),
      engine_(engine),
      grid_(grid),
      store_(store),
      view_(view),
      linkUi_(linkUi),
      settings_(std::move(settings)),
      log_(timers.logSink()) {
    sampling_ = timers.create([this] { Timer_SborTimer(); }, true);
    serialReply_ = timers.create([this] { readBack(port_.ReadString(), Link::Serial); }, false);
    resume_ = timers.create([this] { Resume(); }, false);
    port_.onReady([this] { linkBecameReady(); });
    if (wifi_ != nullptr) {
        wifi_->onReady([this] { linkBecameReady(); });
        // The analyser closed the connection before the study could begin on it.
        wifi_->onLost([this] {
            if (awaitingLink_ && chooseLink() == Link::None) {
                lastLink_ = Link::Wifi;
                errorStop(false);
            }
        });
    }
    // A link lost before its open sequence ended ends the study that waited for it.
    port_.onClose([this] {
        if (awaitingLink_) {
            awaitingLink_ = false;
            errorStop(false);
        }
    });
}

// The links may go first (the window's do) or last (the command line's): a reply that comes
// after the run has gone finds the run's token expired and is dropped, so the run never touches
// a link from its destructor.
AcquisitionRun::~AcquisitionRun() = default;

RunState AcquisitionRun::state() const {
    if (!active_) {
        return RunState::Idle;
    }
    if (awaitingLink_) {
        return RunState::Opening;
    }
    if (!enabled_) {
        return RunState::Paused;
    }
    return LB_U_Nach_Obn_ ? RunState::Measuring : RunState::Waiting;
}

Millis AcquisitionRun::elapsed() const {
    return timers_.now() - StartTime_ + PauseTime_;
}

void AcquisitionRun::setControls(const RunControls& c) {
    controls_ = c;
    view_.controlsChanged(controls_);
}

AcquisitionRun::Link AcquisitionRun::chooseLink() const {
    if (wifi_ != nullptr && wifi_->isConnected()) {
        return Link::Wifi;
    }
    return port_.isOpen() ? Link::Serial : Link::None;
}

// A start that ends without a study gives the start button back (the earlier
// program left it disabled, which then blocked the device test for good).
void AcquisitionRun::endStartAttempt() {
    RunControls c = controls_;
    c.startEnabled = true;
    setControls(c);
}

void AcquisitionRun::Start() {
    if (active_) {
        return;
    }
    if (config_.disableStartButton) {
        RunControls c = controls_;
        c.startEnabled = false;
        setControls(c);
    }
    view_.stopDeviceTest();
    if (chooseLink() == Link::None && !port_.open()) {
        endStartAttempt();
        return;
    }
    const NewStudyDecision decision = view_.askNewStudy();
    if (decision.kind != NewStudyDecision::Kind::Start) {
        endStartAttempt();
        return;
    }
    // "Приводить" is locked while the study runs; the other settings are read as they are used.
    bringToLevel_ = settings_().bringToLevel;
    if (const StoreResult created = store_.createStudy(decision.period, row_); !created.ok) {
        logLine(device::LogLevel::Warning,
                [&] { return "the study's row could not be created: " + created.error; });
        view_.showError(created.error);
        endStartAttempt();
        return;
    }
    storeFailing_ = false;
    active_ = true;
    rowOpen_ = true;
    logLine(device::LogLevel::Info, [&] {
        return "study started, row " + std::to_string(row_) + ", period " + std::to_string(decision.period);
    });
    view_.studyStarted(row_);
    view_.clearLiveCurve();
    grid_.clear();
    view_.clearRunningGrid();
    comparisonAxis_->reset(config_.nom);  // the combined chart keeps its axis until this study is the widest
    view_.setTimeAxis(70);
    BottomAxisMaximum_ = 70;

    buffers_.IndexMassiv = 0;
    NomNach_U_ = 0;
    Nom_Otsch_ = 0;
    Nom_Toch_ = 0;
    NomOchibok_ = 0;
    Delta_U_Nach_ = 0;
    blob_.clear();
    Interval_Ozifr_ = 1;
    LB_U_Nach_Obn_ = false;
    Chart_Axis_Korr_ = true;
    view_.setInitialValue(texts::kNoValue);
    view_.setDeviceMissing(false);

    RunControls c;
    c.startVisible = false;
    c.startEnabled = false;
    c.pauseVisible = true;
    c.resumeVisible = false;
    c.stopEnabled = false;
    c.bringToLevelEnabled = false;
    c.normCorridorEnabled = true;
    c.startActionEnabled = false;
    setControls(c);

    // A port this start has just opened sends its "LED=1" / "Heat=1" first.
    lastLink_ = chooseLink();
    if (linkReady()) {
        beginSampling();
    } else {
        awaitingLink_ = true;
    }
}

bool AcquisitionRun::linkReady() const {
    switch (chooseLink()) {
        case Link::Wifi:
            return wifi_->ready();
        case Link::Serial:
            return port_.ready();
        case Link::None:
            break;
    }
    return false;
}

void AcquisitionRun::linkBecameReady() {
    if (awaitingLink_ && linkReady()) {
        awaitingLink_ = false;
        beginSampling();
    }
}

void AcquisitionRun::beginSampling() {
    logLine(device::LogLevel::Info, [&] {
        return std::string("sampling on ") + (lastLink_ == Link::Wifi ? "Wi-Fi" : "the serial port");
    });
    port_.sendCommand(config_.lcdStudy);
    PauseTime_ = Millis(0);
    StartTime_ = timers_.now();
    enabled_ = true;
    sampling_->start(config_.samplingTick);

    port_.clearReadString();
    if (config_.wifiAllowed && wifi_ != nullptr) {
        (void)device::routeCommand(device::commands::kSend, port_, *wifi_, linkUi_);
    } else {
        port_.sendCommand(device::commands::kSend);
    }
}

StudySettings AcquisitionRun::settingsNow() const {
    StudySettings s = settings_();
    s.bringToLevel = bringToLevel_;
    return s;
}

void AcquisitionRun::Timer_SborTimer() {
    const Link link = chooseLink();
    if (link == Link::None) {
        errorStop(false);
        return;
    }
    lastLink_ = link;
    const Millis due = StartTime_ + Millis(static_cast<long long>(Nom_Otsch_) * Interval_Ozifr_ * 1000);
    if (due > timers_.now()) {
        return;
    }
    // One request at a time: while a reply is awaited the sample is not asked
    // for again (the short tick of analyser 2 would otherwise flood the analyser).
    if (serialReply_->isActive() || (wifi_ != nullptr && wifi_->lineBusy())) {
        return;
    }
    const device::Bytes frame = device::buildFrame(device::commands::kSend);
    if (link == Link::Wifi) {
        // The reply is taken whenever it is all there within the link's time-out.
        (void)wifi_->request(frame, [this, alive = std::weak_ptr<int>(alive_)](const device::Bytes& reply) {
            if (!alive.expired()) {
                readBack(reply, Link::Wifi);
            }
        });
    } else {
        port_.clearReadString();
        port_.WriteCommanda(frame);
        serialReply_->start(config_.serialReadBack);
    }
}

void AcquisitionRun::readBack(const device::Bytes& reply, Link link) {
    if (!enabled_) {
        return;  // paused or stopped meanwhile: the reply is not taken
    }
    if (reply.empty()) {
        if (link == Link::Wifi) {
            return;
        }
        LB_U_ = texts::kNoValue;
        view_.setCurrentValue(LB_U_);
        ++NomOchibok_;
        if (NomOchibok_ >= kGiveUpEmpty) {
            errorStop(true);
        } else if (config_.resyncAfterTenEmpty && NomOchibok_ >= kResyncEmpty) {
            Pause();
            resume_->start(kResyncPause);
        }
        return;
    }
    if (!device::isValidMeasurementReply(reply)) {
        return;
    }
    NomOchibok_ = 0;
    takeSample(static_cast<std::uint16_t>((reply[0] << 8) | reply[1]));
}

void AcquisitionRun::takeSample(std::uint16_t raw) {
    const StudySettings s = settingsNow();
    Znach_U_ = static_cast<double>(static_cast<ext>(raw) * 0.01L);
    if (NomNach_U_ <= 2) {
        Delta_U_Nach_ = static_cast<double>(static_cast<ext>(s.initialLevel) - raw);
    }
    if (Nom_Toch_ == 5) {
        Previous_Znach_U_ = Znach_U_;
    }
    if (s.smoothing) {
        if (Nom_Toch_ > 5) {
            const ext p = static_cast<ext>(s.noiseLevel) / 100.0L;
            if (Znach_U_ > Previous_Znach_U_ + p || Znach_U_ < Previous_Znach_U_ - p) {
                Znach_U_ = static_cast<double>(Previous_Znach_U_ +
                                               (static_cast<ext>(Znach_U_) - Previous_Znach_U_) / 2.0L);
            }
            Previous_Znach_U_ = Znach_U_;
        }
    } else {
        Previous_Znach_U_ = Znach_U_;
    }
    if (s.bringToLevel && NomNach_U_ >= 2) {
        Znach_U_ = static_cast<double>(static_cast<ext>(Znach_U_) + static_cast<ext>(Delta_U_Nach_) / 100.0L);
    }
    const long long shown = shownUnits(Znach_U_);
    LB_U_ = threeDigits(shown);
    view_.setCurrentValue(LB_U_);
    view_.addLivePoint(static_cast<double>(static_cast<ext>(Nom_Toch_) * Interval_Ozifr_ / 60.0L),
                       static_cast<double>(shown));

    if (Interval_Ozifr_ == 6 || (Interval_Ozifr_ == 1 && Nom_Toch_ <= 5)) {
        storePoint(Znach_U_);
    }
    if (!active_) {
        return;  // the automatic end has stopped the study
    }
    if (!LB_U_Nach_Obn_) {
        detectStart();
    }
    stepTimeAxis();
    ++Nom_Otsch_;
    ++Nom_Toch_;
}

void AcquisitionRun::storePoint(double value) {
    const int i = buffers_.IndexMassiv;
    if (i >= kMaxSamples) {
        return;  // the buffers are full: a 90-minute study never gets here
    }
    buffers_.time[static_cast<std::size_t>(i)] = static_cast<double>(static_cast<ext>(Nom_Toch_) / 10.0L);
    // Rounded half to even, as stored; the label above rounds half away from zero.
    const long long stored = std::llrint(static_cast<ext>(value) * 100.0L);
    buffers_.data[static_cast<std::size_t>(i)] = static_cast<double>(stored);
    engine_.SalcTekPokaz(config_.nom, i, buffers_.time, buffers_.data);
    appendSample(blob_, stored);
    lastFields_ = fieldsToStore(engine_.state(), grid_);
    logLine(device::LogLevel::Debug,
            [&] { return "point " + std::to_string(i) + " stored: " + std::to_string(stored); });
    writeRow();
    view_.pointStored(i);
    if (static_cast<ext>(Nom_Toch_) / 10.0L >= static_cast<ext>(settingsNow().studyMinutes)) {
        Pause();
        Stop();
    }
    buffers_.IndexMassiv = i + 1;
}

// Every write carries the whole curve, so one that goes through after failures
// leaves the row complete; the user hears of a failure once, not at every point.
void AcquisitionRun::writeRow() {
    const StoreResult r = store_.storePoint(row_, blob_, lastFields_);
    if (!r.ok) {
        logLine(device::LogLevel::Warning,
                [&] { return "row " + std::to_string(row_) + " not written: " + r.error; });
    }
    if (!r.ok && !storeFailing_) {
        storeFailing_ = true;
        view_.storeFailed(r.error);
    } else if (r.ok && storeFailing_) {
        logLine(device::LogLevel::Info, [&] { return "row " + std::to_string(row_) + " written again"; });
        storeFailing_ = false;
        view_.storeRecovered();
    }
}

// The study is over: one last try for a row that could not be written, then
// the curve goes to the front end rather than being lost.
void AcquisitionRun::finishStoring() {
    if (!std::exchange(rowOpen_, false)) {
        return;
    }
    if (storeFailing_) {
        writeRow();
    }
    if (storeFailing_) {
        logLine(device::LogLevel::Warning,
                [&] { return "the curve of row " + std::to_string(row_) + " is kept outside"; });
        view_.curveNotStored(row_, blob_);
        storeFailing_ = false;
        return;
    }
    // The row is whole: the store may pass the finished study on (to the LIS queue).
    if (const StoreResult r = store_.finishStudy(row_, blob_, lastFields_); !r.ok) {
        logLine(device::LogLevel::Warning,
                [&] { return "row " + std::to_string(row_) + " not passed on: " + r.error; });
    }
}

void AcquisitionRun::detectStart() {
    if (Znach_U_ > static_cast<double>(static_cast<ext>(settingsNow().zeroLevel) / 100.0L) &&
        NomNach_U_ < 2) {
        view_.setInitialValue(LB_U_);
        view_.clearLiveCurve();
        Nom_Toch_ = 0;
        Nom_Otsch_ = 0;
        buffers_.IndexMassiv = 0;
        blob_.clear();
        grid_.clear();
        view_.clearRunningGrid();
        logLine(device::LogLevel::Info, [&] { return "curve restarted"; });
        store_.curveRestarted(row_);
        StartTime_ = timers_.now();
        PauseTime_ = Millis(0);
        ++NomNach_U_;
    } else if (NomNach_U_ >= 2) {
        logLine(device::LogLevel::Info, [&] { return "start found"; });
        LB_U_Nach_Obn_ = true;
        view_.setInitialValue(LB_U_);
        Nom_Toch_ = 0;
        StartTime_ = timers_.now();
        PauseTime_ = Millis(0);
        Interval_Ozifr_ = 6;
        ++NomNach_U_;
    }
}

void AcquisitionRun::stepTimeAxis() {
    const int m = (Nom_Toch_ * Interval_Ozifr_) / 60;
    if (m % 10 == 0 && m <= 90) {
        if (Chart_Axis_Korr_) {
            BottomAxisMaximum_ = m + 10;
            view_.setTimeAxis(BottomAxisMaximum_);
            if (const auto combined = comparisonAxis_->raise(config_.nom, BottomAxisMaximum_)) {
                view_.setComparisonTimeAxis(*combined);
            }
            Chart_Axis_Korr_ = false;
        }
    } else {
        Chart_Axis_Korr_ = true;
    }
}

void AcquisitionRun::Pause() {
    if (!active_ || !enabled_) {
        return;
    }
    RunControls c = controls_;
    c.stopEnabled = true;
    c.pauseVisible = false;
    c.resumeVisible = true;
    setControls(c);
    logLine(device::LogLevel::Info, [&] { return "paused"; });
    sampling_->stop();
    enabled_ = false;
    // The study time as the status bar shows it (whole seconds), plus 6 s.
    const auto shown = std::chrono::duration_cast<std::chrono::seconds>(elapsed());
    PauseTime_ = Millis(shown) + Millis(6000);
}

void AcquisitionRun::Resume() {
    if (!active_ || enabled_) {
        return;
    }
    RunControls c = controls_;
    c.resumeVisible = false;
    c.pauseVisible = true;
    c.stopEnabled = false;
    setControls(c);
    logLine(device::LogLevel::Info, [&] { return "resumed"; });
    Chart_Axis_Korr_ = true;
    view_.setTimeAxis(BottomAxisMaximum_);
    enabled_ = true;
    StartTime_ = timers_.now();
    Nom_Otsch_ = 0;
    sampling_->start(config_.samplingTick);
}

void AcquisitionRun::Stop() {
    end(true);
}

void AcquisitionRun::endAtExit() {
    end(false);
}

void AcquisitionRun::end(bool tell) {
    if (!active_) {
        return;
    }
    logLine(device::LogLevel::Info, [&] { return "study ended, row " + std::to_string(row_); });
    enabled_ = false;
    active_ = false;
    sampling_->stop();
    serialReply_->stop();
    if (wifi_ != nullptr) {
        wifi_->cancelRequest();
    }
    resume_->stop();
    finishStoring();
    if (tell) {
        view_.showStudyEnded(texts::kStudyEnded);
    }
    RunControls c;
    c.stopEnabled = false;
    c.startVisible = true;
    c.startEnabled = true;
    c.bringToLevelEnabled = true;
    c.normCorridorEnabled = false;
    c.resumeVisible = false;
    c.pauseVisible = false;
    c.startActionEnabled = true;
    setControls(c);
    port_.sendCommand(device::commands::kLcdIdle);
}

void AcquisitionRun::errorStop(bool noAnswer) {
    logLine(device::LogLevel::Warning, [&] {
        return std::string("study stopped: ") +
               (noAnswer ? "the analyser does not answer" : "the link is gone");
    });
    awaitingLink_ = false;
    sampling_->stop();
    serialReply_->stop();
    if (wifi_ != nullptr) {
        wifi_->cancelRequest();
    }
    resume_->stop();
    enabled_ = false;
    active_ = false;
    finishStoring();
    RunControls c;
    c.stopEnabled = false;
    c.pauseVisible = false;
    c.resumeVisible = false;
    c.startVisible = true;
    c.startEnabled = true;
    c.bringToLevelEnabled = true;
    c.normCorridorEnabled = false;
    c.startActionEnabled = true;
    setControls(c);
    if (noAnswer) {
        view_.setDeviceMissing(true);
        port_.close();
        view_.showError(texts::kNoAnswer);
    } else {
        if (config_.closePortWhenLinkLost) {
            port_.close();
        }
        view_.showError(lastLink_ == Link::Wifi ? device::texts::kWifiClosed : texts::kNoPort);
    }
}

}  // namespace torvel::acquisition
