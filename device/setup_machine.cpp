/*
 * Runs the automatic set-up and the manual test of one analyser as a machine polled on every tick
 * of its timer. Int_Step_ orders each cycle: 1 asks for a reading, 2 waits for the exchange's
 * reply check and parses it, 3 decides a change and sends it, 4 judges the "OK" to that change and
 * 5 waits for the settle delay. Step_ goes from level in air through the upward and downward
 * frequency sweeps and the wait for water to level in water, storing and idle. A lost signal
 * during a sweep goes back to levelling in air. Five unanswered exchanges, or five out-of-range
 * frequencies, end the run through setupEnded(false).
 */
#include "device/setup_machine.h"

#include <cmath>
#include <cstdio>

#include "core/text_escape.h"
#include "device/commands.h"
#include "device/setup_texts.h"

namespace torvel::device {

namespace {

// Signal bands: 480..520 in air, 40..60 in water, and under 100 counts as a lost signal during the
// sweeps.
constexpr int kAirLow = 480, kAirHigh = 520;
constexpr int kWaterLow = 40, kWaterHigh = 60;
constexpr int kSignalLost = 100;
constexpr int kFreqLow = 2000, kFreqHigh = 4000;
// Readings without a new minimum that a sweep tolerates before it ends: 10 going up, 15 going
// down.
constexpr int kUpSteps = 10, kDownSteps = 15;
constexpr int kNoAnswerLimit = 5;
constexpr int kOutOfRangeLimit = 5;

const char* stepName(SetupStep step) {
    switch (step) {
        case SetupStep::Idle:
            return "idle";
        case SetupStep::LevelInAir:
            return "level in air";
        case SetupStep::SweepUp:
            return "frequency sweep up";
        case SetupStep::SweepDown:
            return "frequency sweep down";
        case SetupStep::LevelInWater:
            return "level in water";
        case SetupStep::Store:
            return "storing the settings";
        case SetupStep::WaitingForWater:
            return "waiting for the sensor in water";
    }
    return "unknown";
}

int rounded(double v) {
    return static_cast<int>(std::lround(v));
}

// Only 50..99 is yellow, so 100 is red here; the end of a phase sets green itself.
MeterColour progressColour(int position) {
    return position >= 50 && position <= 99 ? MeterColour::Yellow : MeterColour::Red;
}

// Looks only at the first two bytes; the CRC was judged before received() turned true.
bool isOk(const Bytes& answer) {
    return answer.size() >= 2 && answer[0] == 'O' && answer[1] == 'K';
}

}  // namespace

bool frequencyAllowed(int frequency) {
    // The bounds themselves are refused, while frequencyOutOfRange accepts them: a reading of
    // exactly 4000 passes that check but cannot be sent.
    return frequency > kFreqLow && frequency < kFreqHigh;
}

SetupConfig SetupConfig::serial1() {
    return {};
}

SetupConfig SetupConfig::wifi() {
    return {0.01, 1.0 / 120, 1.0 / 420, false};
}

SetupConfig SetupConfig::serial2() {
    return {1.0 / 95, 1.0 / 95, 1.0 / 240, false};
}

SetupMachine::SetupMachine(SetupConfig config, SetupExchange& exchange, TimerFactory& timers, SetupView& view)
    : config_(config), exchange_(exchange), view_(view), log_(timers.logSink()) {
    timer_ = timers.create([this] { tick(); }, true);
}

SetupMachine::~SetupMachine() = default;

// Frez_ and R1WF_ are not reset; the first parsed reading overwrites them.
void SetupMachine::start(bool manual) {
    manual_ = manual;
    water_ = false;
    Step_ = SetupStep::LevelInAir;
    Int_Step_ = 1;
    No_Answer_ = 0;
    Nom_Otsch_Test_ = 0;
    N_reg_Freq_ = 0;
    Need_Search_F_Low_ = false;
    outOfRange_ = 0;
    log_.write(LogCategory::Calibration, LogLevel::Info,
               [&] { return std::string(manual ? "manual test started" : "automatic set-up started"); });
    if (!manual) {
        view_.setGuidance(texts::kGuideLevel, true);
    }
    timer_->start(kTick);
}

void SetupMachine::stop() {
    if (Step_ != SetupStep::Idle) {
        log_.write(LogCategory::Calibration, LogLevel::Info, [&] { return std::string("stopped"); });
    }
    Step_ = SetupStep::Idle;
    timer_->stop();
}

void SetupMachine::logStep(SetupStep from) const {
    log_.write(LogCategory::Calibration, LogLevel::Info, [&] {
        return std::string("step ") + std::to_string(static_cast<int>(from)) + " -> " +
               std::to_string(static_cast<int>(Step_)) + " (" + stepName(Step_) + "), frequency " +
               std::to_string(Frez_) + ", R1 " + std::to_string(R1WF_) + ", no answer " +
               std::to_string(No_Answer_);
    });
}

// Chart x is the reading count times this value: reading 30 at 1/120 minute per reading is plotted
// at 0.25.
double SetupMachine::scale() const {
    if (manual_) {
        return config_.minutesPerReadingManual;
    }
    return Step_ == SetupStep::SweepDown ? config_.minutesPerReadingDown : config_.minutesPerReading;
}

void SetupMachine::sendCommand(const std::string& text) {
    log_.write(LogCategory::Calibration, LogLevel::Debug, [&] { return "send " + text; });
    Send_Text_ = text;
    exchange_.send(text);
}

void SetupMachine::unanswered() {
    // Only an answered exchange resets this count. At five the machine goes Idle, and tick then
    // returns early although its timer is not stopped.
    ++No_Answer_;
    Int_Step_ = 1;
    if (No_Answer_ >= kNoAnswerLimit) {
        Step_ = SetupStep::Idle;
        Int_Step_ = 1;
        view_.showMessage(texts::kNoAnswerFiveTimes);
        view_.setupEnded(false);
    }
}

// Reads the measurement packet of the last exchange into the machine's state.
bool SetupMachine::parseReading() {
    const auto packet = decodePacket(exchange_.answer());
    if (!packet) {
        return false;
    }
    Znach_kU_ = packet->value;
    ++Nom_Otsch_Test_;
    log_.write(LogCategory::Calibration, LogLevel::Debug, [&] {
        return "reading " + std::to_string(Nom_Otsch_Test_) + ": signal " + std::to_string(packet->value) +
               ", frequency " + printableText(packet->frequencyText) + ", R1 " +
               printableText(packet->r1Text);
    });
    view_.showReading(*packet);
    view_.addTestPoint(Nom_Otsch_Test_ * scale(), Znach_kU_);
    // A field that is not plain digits leaves the previous value in place.
    Frez_ = packet->frequency.value_or(Frez_);
    R1WF_ = packet->r1.value_or(R1WF_);
    // Marks the reply as used, so received() stays false until the next send even though the
    // link's flag is still set.
    exchange_.clearReceived();
    // In the level phases and manual mode every reading becomes the reference; the sweeps replace
    // it only on a new minimum.
    if (Step_ == SetupStep::LevelInAir || Step_ == SetupStep::LevelInWater || manual_) {
        Znach_kU_old_ = Znach_kU_;
        Frez_old_ = Frez_;
        view_.showReference(Znach_kU_old_, Frez_old_);
    }
    if (config_.updatesEntryFields && !manual_) {
        view_.setFrequencyField(packet->frequencyText);
        if (Step_ == SetupStep::LevelInAir) {
            // The level field shows 255 minus R1: R1 200 shows as 55.
            view_.setLevelField(255 - R1WF_);
        }
    }
    return true;
}

void SetupMachine::tick() {
    if (Step_ == SetupStep::Idle) {
        return;
    }
    const SetupStep from = Step_;
    step();
    if (Step_ != from) {
        logStep(from);
    }
}

void SetupMachine::step() {
    if (manual_) {
        if (Step_ == SetupStep::LevelInAir) {
            manual();
        }
        return;
    }
    // Nothing is sent while waiting; the machine only moves on once water_ has become true.
    if (Step_ == SetupStep::WaitingForWater) {
        if (water_) {
            water_ = false;
            Step_ = SetupStep::LevelInWater;
        }
        return;
    }
    if (Step_ == SetupStep::Store) {
        storePhase();
        return;
    }
    automatic();
}

// Steps 1 and 2 of every cycle: ask for a reading, then take it (or count it missing).
void SetupMachine::readingSteps() {
    if (Int_Step_ == 1) {
        // Clearing before the send keeps a stale delivery from being taken as this reading's
        // reply.
        exchange_.clearReplies();
        Int_Step_ = 2;
        sendCommand(std::string(commands::kSend));
        return;
    }
    if (!exchange_.finished()) {
        return;
    }
    // A reply that is not a decodable packet counts as unanswered, the same as silence.
    if (exchange_.received() && parseReading()) {
        No_Answer_ = 0;
        Int_Step_ = 3;
    } else {
        unanswered();
    }
}

void SetupMachine::automatic() {
    switch (Int_Step_) {
        case 1:
        case 2:
            readingSteps();
            break;
        case 3:
            decide();
            break;
        case 4:
            if (!exchange_.finished()) {
                return;
            }
            if (exchange_.received()) {
                No_Answer_ = 0;
                // Any reply other than "OK" reverses the local change; the settle delay is armed
                // either way.
                if (!isOk(exchange_.answer())) {
                    undo();
                }
                change_ = Change::None;
                Int_Step_ = 5;
                exchange_.startSettle(kSettle);
            } else {
                unanswered();
            }
            break;
        case 5:
            if (exchange_.settled()) {
                Int_Step_ = 1;
            }
            break;
        default:
            Int_Step_ = 1;
    }
}

void SetupMachine::decide() {
    switch (Step_) {
        case SetupStep::LevelInAir:
            decideLevel(kAirLow, kAirHigh, 0);
            break;
        case SetupStep::SweepUp:
            decideUp();
            break;
        case SetupStep::SweepDown:
            decideDown();
            break;
        case SetupStep::LevelInWater:
            decideLevel(kWaterLow, kWaterHigh, 2);
            break;
        default:
            Int_Step_ = 1;
    }
}

void SetupMachine::decideLevel(int low, int high, int meter) {
    const int z = Znach_kU_;
    // A signal below the band lowers R1 by one and one above raises it. If R1 is already at 0 or
    // 255, the level is taken as done even though the signal is out of the band.
    if ((z < low && R1WF_ > 0) || (z > high && R1WF_ < 255)) {
        below_ = z < low;
        R1WF_ += below_ ? -1 : 1;
        change_ = Change::R1;
        sendCommand(commands::setR1(R1WF_));
        // Air meter: signal 300 gives 60 (yellow). Water meter: signal 80 gives 100 - 8 = 92.
        const int position = meter == 0 ? rounded(z * 0.2) : 100 - rounded(z * 0.1);
        view_.setMeter(meter, position, progressColour(position), false);
        if (meter == 2 && config_.updatesEntryFields) {
            view_.setLevelField(255 - R1WF_);
        }
        Int_Step_ = 4;
        return;
    }
    N_reg_Freq_ = 0;
    Int_Step_ = 1;
    if (meter == 2) {
        view_.setMeter(2, 100, MeterColour::Green, true);
        Step_ = SetupStep::Store;
        return;
    }
    // Set when the signal was lost during the downward sweep, so levelling in air resumes that
    // sweep instead of starting the upward one again.
    if (Need_Search_F_Low_) {
        Need_Search_F_Low_ = false;
        Step_ = SetupStep::SweepDown;
        return;
    }
    view_.setMeter(0, 100, MeterColour::Green, true);
    view_.setGuidance(texts::kGuideFrequency, true);
    Step_ = SetupStep::SweepUp;
}

void SetupMachine::sendFrequency() {
    // When nothing is sent, change_ becomes None, so no later reply can undo a step that never
    // went out.
    if (frequencyAllowed(Frez_)) {
        sendCommand(commands::setFrequency(Frez_));
        Int_Step_ = 4;
    } else {
        change_ = Change::None;
        Int_Step_ = 1;  // nothing sent: read again
    }
}

// A reported frequency the sweep cannot step from would keep the machine reading
// for ever: read again, and give up after a few such readings in a row.
bool SetupMachine::frequencyOutOfRange() {
    // Bounds here are inclusive; any in-range reading resets the count of out-of-range ones.
    if (Frez_ >= kFreqLow && Frez_ <= kFreqHigh) {
        outOfRange_ = 0;
        return false;
    }
    Int_Step_ = 1;
    if (++outOfRange_ >= kOutOfRangeLimit) {
        stop();
        view_.showMessage(texts::kFrequencyOutOfRange);
        view_.setupEnded(false);
    }
    return true;
}

// Seeks the signal minimum upward. With a reference of 450 at 3000 and every later reading higher,
// the counter reaches 11 on the reading at 3011, and the downward sweep starts again from 3000.
void SetupMachine::decideUp() {
    if (Znach_kU_ < kSignalLost) {
        // Int_Step_ stays at 3, so the level phase judges this same reading on the next tick.
        Step_ =
            SetupStep::LevelInAir;  // Int_Step stays at 3: the level phase decides at once on this reading
        N_reg_Freq_ = 0;
        return;
    }
    if (frequencyOutOfRange()) {
        return;
    }
    change_ = Change::FreqUp;
    if (Znach_kU_ <= Znach_kU_old_ && Frez_ < kFreqHigh) {
        Frez_old_ = Frez_;
        Znach_kU_old_ = Znach_kU_;
        view_.showReference(Znach_kU_old_, Frez_old_);
        N_reg_Freq_ = 0;
        Frez_ += 1;
    } else {
        N_reg_Freq_ += 1;
        if (N_reg_Freq_ <= kUpSteps && Frez_ < kFreqHigh) {
            Frez_ += 1;
        } else {
            // The message appears only when the top limit, not the step count, ended the sweep.
            if (N_reg_Freq_ <= kUpSteps) {
                view_.showMessage(texts::kSweepFailed);
            }
            Step_ = SetupStep::SweepDown;
            N_reg_Freq_ = 0;
            Frez_ = Frez_old_;
        }
    }
    // From 3999 the step would reach 4000, which cannot be sent, so the sweep turns down at
    // Frez_old_.
    if (Step_ == SetupStep::SweepUp && !frequencyAllowed(Frez_)) {
        // The step would reach the limit itself, which cannot be sent: the sweep has hit it.
        view_.showMessage(texts::kSweepFailed);
        Step_ = SetupStep::SweepDown;
        N_reg_Freq_ = 0;
        Frez_ = Frez_old_;
    }
    sendFrequency();
}

void SetupMachine::decideDown() {
    if (Znach_kU_ < kSignalLost) {
        Need_Search_F_Low_ = true;
        Step_ = SetupStep::LevelInAir;
        N_reg_Freq_ = 0;
        return;
    }
    if (frequencyOutOfRange()) {
        return;
    }
    change_ = Change::FreqDown;
    if (Znach_kU_ <= Znach_kU_old_ && Frez_ > kFreqLow) {
        Frez_old_ = Frez_;
        Znach_kU_old_ = Znach_kU_;
        view_.showReference(Znach_kU_old_, Frez_old_);
        N_reg_Freq_ = 0;
        Frez_ -= 1;
    } else {
        N_reg_Freq_ += 1;
        // More than 15 readings without a new minimum end the sweep; at 2001 a step to the refused
        // 2000 ends it too.
        if (N_reg_Freq_ > kDownSteps) {
            finishSweep();
            return;
        }
        if (Frez_ > kFreqLow) {
            Frez_ -= 1;
        }
    }
    if (!frequencyAllowed(Frez_)) {
        // At the limit: the level must still be tuned in water, the same way on as a sweep that ended.
        view_.showMessage(texts::kSweepFailed);
        finishSweep();
        return;
    }
    sendFrequency();
}

// The sweep is over: back to the frequency of the minimum, then the water prompt.
void SetupMachine::finishSweep() {
    Frez_ = Frez_old_;
    N_reg_Freq_ = 0;
    // This may leave Int_Step_ at 4, so the reply to this frequency is judged only after the water
    // prompt, when levelling in water resumes.
    sendFrequency();
    if (frequencyAllowed(Frez_) && config_.updatesEntryFields) {
        view_.setFrequencyField(std::to_string(Frez_));
    }
    view_.setMeter(1, 100, MeterColour::Green, true);
    view_.setGuidance(texts::kGuideWaterLevel, true);
    Step_ = SetupStep::WaitingForWater;
    water_ = false;
    view_.askForWater(texts::kWaterPrompt);
}

void SetupMachine::undo() {
    // Reverses the last local change, using change_ and below_ as they were set when its command
    // went out.
    switch (change_) {
        case Change::R1:
            R1WF_ += below_ ? 1 : -1;
            break;
        case Change::FreqUp:
            Frez_ -= 1;
            break;
        case Change::FreqDown:
            Frez_ += 1;
            break;
        case Change::None:
            break;
    }
}

void SetupMachine::storePhase() {
    switch (Int_Step_) {
        case 1:
            exchange_.clearReplies();
            Int_Step_ = 2;
            sendCommand(std::string(commands::kSaveSet));
            break;
        case 2:
            if (!exchange_.finished()) {
                return;
            }
            if (exchange_.received()) {
                No_Answer_ = 0;
                // Any reply other than "OK" sends the save command again.
                Int_Step_ = isOk(exchange_.answer()) ? 3 : 1;
            } else {
                unanswered();
            }
            break;
        // Reached at Int_Step_ 3 on the tick after "OK".
        default:
            Step_ = SetupStep::Idle;
            Int_Step_ = 1;
            N_reg_Freq_ = 0;
            exchange_.stopSettle();
            timer_->stop();
            view_.showFinished(texts::kCalibrationDone);
            view_.setGuidance(texts::kGuideLevel, false);
            view_.showMessage(texts::kDeviceReady);
            view_.setupEnded(true);
    }
}

// Waits for the reply to a setting of the manual branch: "OK" makes it stand;
// any reply arms the settle delay and moves on to `next`.
void SetupMachine::manualSettingReply(int next, const std::function<void()>& accepted) {
    if (!exchange_.finished()) {
        return;
    }
    if (!exchange_.received()) {
        unanswered();
        return;
    }
    // A reply other than "OK" leaves the local value unchanged but still moves on.
    if (isOk(exchange_.answer())) {
        accepted();
    }
    Int_Step_ = next;
    exchange_.startSettle(kSettle);
}

void SetupMachine::manual() {
    switch (Int_Step_) {
        case 1:
        case 2:
            readingSteps();
            break;
        case 3:
            // Field 55 with R1WF_ 210 (shown as 45) sends R1 200.
            if (view_.levelField() != 255 - R1WF_) {
                sendCommand(commands::setR1(255 - view_.levelField()));
                Int_Step_ = 4;
            } else {
                Int_Step_ = 5;
            }
            break;
        case 4:
            manualSettingReply(5, [this] { R1WF_ = 255 - view_.levelField(); });
            break;
        case 5:
            // The frequency is sent only when it has changed and is allowed; step 6 follows either
            // way.
            if (view_.frequencyField() != Frez_ && frequencyAllowed(view_.frequencyField())) {
                sendCommand(commands::setFrequency(view_.frequencyField()));
            }
            Int_Step_ = 6;
            break;
        case 6:
            // When nothing was sent this judges the reading's exchange: back to reading at once.
            manualSettingReply(7, [this] { Frez_ = view_.frequencyField(); });
            break;
        case 7:
            if (exchange_.settled()) {
                Int_Step_ = 1;
            }
            break;
        default:
            Int_Step_ = 1;
    }
}

}  // namespace torvel::device
