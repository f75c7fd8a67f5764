/*
 * Drives a three-stage manual calibration from readings that arrive once a second. The level stage
 * moves meter 0, the frequency stage meter 1 and the liquid stage meter 2. Each stage runs until
 * its meter reaches 100, and every change is reported through GuidanceView. tick does nothing
 * until start has been called. glycerolVerdict judges the readings of the glycerol check that may
 * follow.
 */
#include "device/device_test.h"

#include <cmath>

#include "device/setup_texts.h"

namespace torvel::device {

namespace {
int rounded(double v) {
    return static_cast<int>(std::lround(v));
}
// Positions strictly between 50 and 100 are yellow; 50 and below, and 100, are red.
MeterColour progress(int p) {
    return p > 50 && p < 100 ? MeterColour::Yellow : MeterColour::Red;
}
}  // namespace

void ManualGuidance::start() {
    running_ = true;
    meters_ = {0, 0, 0};
    NoDyn_ = 1;
    Znachen_.assign(2, 0);
}

void ManualGuidance::setMeter(int i, int position, MeterColour colour, bool green) {
    meters_[static_cast<std::size_t>(i)] = position;
    view_.setMeter(i, position, colour, green);
}

bool ManualGuidance::tick(int v, int readings, double minutesPerReading, int testMinutes, Liquid liquid) {
    if (!running_) {
        return false;
    }
    // With 0.5 minutes per reading and a 30-minute test, the 61st reading ends the guidance and
    // stops the test.
    if (readings * minutesPerReading > testMinutes) {
        running_ = false;
        view_.stopTest();
        return false;
    }
    if (meters_[0] < 100) {
        view_.setGuidance(texts::kManualLevel, 15, true);
        if (v < 520) {
            // A reading of 300 gives position 60 in yellow. Readings from 481 to 519 then
            // overwrite this with a green 100, which ends the stage.
            const int p = rounded(v * 0.2);
            setMeter(0, p, progress(p), false);
        }
        if (v > 480 && v < 520) {
            setMeter(0, 100, MeterColour::Green, true);
        }
        return true;
    }
    if (meters_[1] < 100) {
        view_.setGuidance(texts::kManualFrequency, 20, true);
        ++NoDyn_;
        // Znachen_ keeps the readings from index 2 onward, at NoDyn_, with two zero slots in
        // front.
        if (Znachen_.size() < static_cast<std::size_t>(NoDyn_) + 1) {
            Znachen_.resize(static_cast<std::size_t>(NoDyn_) + 1, 0);
        }
        const auto n = static_cast<std::size_t>(NoDyn_);
        Znachen_[n] = v;
        if (n >= 2 && Znachen_[n] == Znachen_[n - 1]) {
            --NoDyn_;  // equal consecutive readings count once
        }
        if (NoDyn_ == 10) {
            setMeter(1, 50, MeterColour::Yellow, false);
        }
        if (v < 50) {
            Znachen_.assign(2, 0);
            NoDyn_ = 1;
            setMeter(config_.lostReadingMeter, 50, MeterColour::Yellow, false);
            return true;
        }
        const auto m = static_cast<std::size_t>(NoDyn_);
        // A dip completes the stage. For readings 300, 280 and 290 stored at indices 2 to 4, the
        // third tick finds 280 below both neighbours and turns the meter green.
        if (m >= 2 && m < Znachen_.size() && Znachen_[m - 1] < Znachen_[m - 2] &&
            Znachen_[m - 1] < Znachen_[m]) {
            Znachen_.assign(2, 0);
            NoDyn_ = 1;
            setMeter(1, 100, MeterColour::Green, true);
        }
        return true;
    }
    view_.setGuidance(texts::kManualLiquid, 15, true);
    // A reading of 400 gives position 60. Readings from 36 to 64 finish the calibration.
    const int p = 100 - rounded(v * 0.1);
    setMeter(2, p, progress(p), false);
    if (v > 35 && v < 65) {
        running_ = false;
        setMeter(2, 100, MeterColour::Green, true);
        view_.setGuidance(texts::kManualLiquid, 15, false);
        view_.showFinished(texts::kCalibrationDone);
        view_.setTestPenGreen();
        if (liquid == Liquid::Water || !config_.glycerolCheck) {
            view_.showMessage(texts::kDeviceReady);
        } else {
            view_.showMessage(texts::kGlycerolPrompt);
            view_.startGlycerolCheck();
        }
        return false;
    }
    return true;
}

std::optional<std::string_view> glycerolVerdict(int reading) {
    // Above 900 the glycerol must be lowered, below 850 raised, and from 851 to 899 the check is
    // done.
    if (reading > 900) {
        return texts::kGlycerolLower;
    }
    if (reading < 850) {
        return texts::kGlycerolRaise;
    }
    if (reading > 850 && reading < 900) {
        return texts::kGlycerolDone;
    }
    return std::nullopt;
}

}  // namespace torvel::device
