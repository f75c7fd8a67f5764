/*
 * Simulates an analyser answering command frames. onFrame decodes the frame text from Windows-1251
 * and counts each frame with a valid CRC. It lets follow track the set-up and water state, then
 * dispatches on the command: it changes a setting, or builds a measurement packet from valueAt.
 * shape then applies the configured faults to the reply. valueAt answers from the sensor model
 * while a set-up runs or sensor mode is on, and otherwise from the curve, timed from the first
 * "Send". The random faults all draw from one generator seeded from the config, so the same seed
 * and the same frames give the same run.
 */
#include "device/analyser_model.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/cp1251.h"
#include "device/commands.h"
#include "device/packet.h"

namespace torvel::device {

namespace {

// Parses everything after the prefix as an int. It gives nullopt when the prefix is absent, the
// rest is empty or not a number, or characters trail it: "R1=200" gives 200, "R1=20x" gives
// nothing.
std::optional<int> numberAfter(const std::string& text, std::string_view prefix) {
    if (text.rfind(prefix, 0) != 0) {
        return std::nullopt;
    }
    int v = 0;
    const char* first = text.data() + prefix.size();
    const char* last = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(first, last, v);
    if (first == last || ec != std::errc() || ptr != last) {
        return std::nullopt;
    }
    return v;
}

// Time between two samples of a curve.
constexpr Millis kSamplePeriod{6000};

}  // namespace

// The level falls linearly with r1 and stops at 0, and the dip is a Gaussian notch centred on the
// resonance. With the defaults and r1 = 200 the level is 500. At 2950 the signal is 500 × 0.65 =
// 325. At 2900, where d ≈ −4.2, it is about 500, and 60 in water.
double SensorModel::signal(int r1, int frequency, bool water) const {
    const double level = std::max(0.0, atR1Zero - perR1 * r1);
    const double d = (frequency - resonance) / width;
    const double dip = 1.0 - depth * std::exp(-d * d);
    return level * dip * (water ? waterFactor : 1.0);
}

AnalyserModel::AnalyserModel(AnalyserConfig config)
    : config_(std::move(config)),
      rng_(config_.seed),
      r1_(config_.r1),
      r2_(config_.r2),
      frequency_(config_.frequency) {}

// The sensor value is rounded and clamped to 0..65535. For the curve, take startDelay 5000 and now
// = first Send + 14000: pos is 1.5, so the value lies halfway between curve[1] and curve[2].
// Positions at or past the last sample give the last sample.
std::uint16_t AnalyserModel::valueAt(Millis now) const {
    if (sensorInUse()) {
        return static_cast<std::uint16_t>(
            std::clamp(std::lround(config_.sensor.signal(r1_, frequency_, water_)), 0L, 65535L));
    }
    if (!firstSend_ || now < *firstSend_ + config_.startDelay || config_.curve.empty()) {
        return config_.needleUpValue;
    }
    // Linear between the 6-second samples of the curve; the last one holds.
    const double pos = static_cast<double>((now - *firstSend_ - config_.startDelay).count()) /
                       static_cast<double>(kSamplePeriod.count());
    const auto i = static_cast<std::size_t>(pos);
    if (i + 1 >= config_.curve.size()) {
        return config_.curve.back();
    }
    const double frac = pos - static_cast<double>(i);
    return static_cast<std::uint16_t>(
        std::lround(config_.curve[i] + (config_.curve[i + 1] - config_.curve[i]) * frac));
}

// The water check runs before swept_ is updated, so a "Freq=" alone never puts the sensor in
// water; only a later "R1=" does. A study text clears firstSend_, so the next "Send" restarts the
// curve. This runs before the silentAfter check, so state still changes while the model stays
// silent.
void AnalyserModel::follow(const std::string& text) {
    const bool study = text == commands::kLcdStudy1 || text == commands::kLcdStudy2;
    const bool setting = text.starts_with("R1=") || text.starts_with("Freq=");
    if (study || text == commands::kLcdIdle || text == commands::kLcdCalibration) {
        setupRunning_ = text == commands::kLcdCalibration;
        swept_ = false;
        if (config_.waterWhenAsked) {
            water_ = false;
        }
        if (study) {
            firstSend_.reset();
        }
    } else if (setting) {
        setupRunning_ = true;
        if (config_.waterWhenAsked && swept_ && text.starts_with("R1=")) {
            water_ = true;
        }
        swept_ = swept_ || text.starts_with("Freq=");
    } else if (text == commands::kSaveSet && config_.waterWhenAsked) {
        water_ = false;
        swept_ = false;
    }
}

// The random draw happens only when corruptFraction is above zero, so fault-free runs leave the
// generator untouched. The corruption flips bits of the last byte. A split divides the reply at
// half its size: 9 bytes become parts of 4 and 5.
Reply AnalyserModel::shape(Bytes reply) {
    std::uniform_real_distribution<double> u(0, 1);
    if (config_.faults.corruptFraction > 0 && u(rng_) < config_.faults.corruptFraction) {
        reply.back() ^= 0x5A;
    }
    Reply r;
    r.delay = config_.faults.delay;
    if (config_.faults.split && reply.size() > 2) {
        const auto half = static_cast<std::ptrdiff_t>(reply.size() / 2);
        r.parts.emplace_back(reply.begin(), reply.begin() + half);
        r.parts.emplace_back(reply.begin() + half, reply.end());
    } else {
        r.parts.push_back(std::move(reply));
    }
    return r;
}

// A frame is recorded even when its CRC fails, but only valid frames count as requests. With
// silentAfter = 3 the first three valid requests are answered. drop() runs only when there is a
// reply, because of the short-circuit in the final check. A dropped measurement still records its
// value; a frame with no reply records none.
std::vector<Reply> AnalyserModel::onFrame(const ReceivedFrame& frame, Millis now, FrameRecord* record) {
    const std::string text =
        cp1251ToUtf8({reinterpret_cast<const char*>(frame.text.data()), frame.text.size()});
    if (record != nullptr) {
        *record = {now, text, frame.crcValid, std::nullopt};
    }
    if (!frame.crcValid) {
        return {};
    }
    ++requests_;
    follow(text);
    if (config_.faults.silentAfter >= 0 && requests_ > config_.faults.silentAfter) {
        return {};
    }
    std::uniform_real_distribution<double> u(0, 1);
    const auto drop = [&] {
        return config_.faults.dropFraction > 0 && u(rng_) < config_.faults.dropFraction;
    };

    std::optional<Bytes> reply;
    if (text == commands::kSend) {
        if (!firstSend_) {
            firstSend_ = now;
        }
        const std::uint16_t value = valueAt(now);
        if (record != nullptr) {
            record->servedValue = value;
        }
        reply = encodePacket(value, config_.temperature, frequency_, r1_, r2_);
    } else if (const auto r1 = numberAfter(text, "R1=")) {
        // Out-of-range levels are clamped, so "R1=300" stores 255.
        r1_ = std::clamp(*r1, 0, 255);
        reply = acknowledgement();
    } else if (const auto f = numberAfter(text, "Freq=")) {
        frequency_ = *f;
        reply = acknowledgement();
    } else if (text == commands::kSaveSet) {
        saved_ = true;
        reply = acknowledgement();
    } else if (const auto r2 = numberAfter(text, "R2=")) {
        // R2 is stored but gets no acknowledgement; LED, Heat and LCD texts get no reply at all.
        r2_ = *r2;
    }
    if (!reply || drop()) {
        if (record != nullptr && !reply) {
            record->servedValue.reset();
        }
        return {};
    }
    return {shape(std::move(*reply))};
}

// Seven hundred samples at 6 s cover 70 minutes, ten samples a minute. At i = 40 the tenths are
// 7000, giving 700. At i = 300 they are 10620, giving 1062. At i = 301 they are 10617, and (10617
// + 5) / 10 gives 1062.
std::vector<std::uint16_t> workedCurve() {
    std::vector<std::uint16_t> v;
    for (int i = 0; i < 700; ++i) {
        // 500 flat; +100/min from 2 min; +40/min from 6; +2/min from 9; -3/min from 30.
        // Tenths of units, rounded half up, as the example file holds it.
        long tenths = 0;
        if (i < 20) {
            tenths = 5000;
        } else if (i < 60) {
            tenths = 5000 + 100 * (i - 20);
        } else if (i < 90) {
            tenths = 9000 + 40 * (i - 60);
        } else if (i < 300) {
            tenths = 10200 + 2 * (i - 90);
        } else {
            tenths = 10620 - 3 * (i - 300);
        }
        v.push_back(static_cast<std::uint16_t>((tenths + 5) / 10));
    }
    return v;
}

// Nine hundred samples cover 90 minutes. The value is flat at 505 up to 120 s, then rises
// exponentially, scaled to reach 1050 exactly at 1800 s. After that it falls 1.5 per minute, so
// the last sample sits near 960. Noise with standard deviation 1.5 is added, so the same seed
// gives the same curve.
std::vector<std::uint16_t> noisyCurve(std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0, 1.5);
    std::vector<std::uint16_t> v;
    const double base = 505, plateau = 1050, tau = 420, fall = 1.5;
    for (int i = 0; i < 900; ++i) {
        const double t = i * 6.0;
        double x = base;
        if (t > 120 && t <= 1800) {
            x = base + (plateau - base) * (1 - std::exp(-(t - 120) / tau)) / (1 - std::exp(-1680 / tau));
        } else if (t > 1800) {
            x = plateau - fall * (t - 1800) / 60;
        }
        v.push_back(static_cast<std::uint16_t>(std::lround(x + noise(rng))));
    }
    return v;
}

}  // namespace torvel::device
