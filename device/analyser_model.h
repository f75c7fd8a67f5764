// A simulated analyser: what it answers to each command, how its signal follows
// a clotting curve, and a sensor whose signal depends on R1 and the frequency.
// Standard library only, driven by the caller's clock, so that tests can run it
// in-process and the simulator program over a pseudo-terminal or TCP.
#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "device/crc.h"
#include "device/frame_splitter.h"
#include "device/timers.h"

namespace torvel::device {

struct SensorModel {
    int resonance = 2950;   // frequency of the smallest signal
    double width = 12;      // width of the resonance dip, frequency units
    double depth = 0.35;    // relative depth of the dip
    double atR1Zero = 900;  // signal in air at R1 = 0, far from resonance
    double perR1 = 2.0;     // the signal falls by this much per unit of R1
    double waterFactor = 0.12;

    // Signal in air (or water) for the settings.
    [[nodiscard]] double signal(int r1, int frequency, bool water) const;
};

struct Faults {
    double dropFraction = 0;     // replies left out
    double corruptFraction = 0;  // replies with a broken CRC
    Millis delay{0};             // every reply this much late
    bool split = false;          // packets written in two parts
    long silentAfter = -1;       // no reply at all after this many requests (-1: never)
};

struct AnalyserConfig {
    std::vector<std::uint16_t> curve;  // one sample every 6 s; the last one holds
    Millis startDelay{5000};           // needle up this long after the first "Send"
    std::uint16_t needleUpValue = 0;   // signal while the needle is up
    SensorModel sensor;
    Faults faults;
    int r1 = 200;
    int r2 = 100;
    int frequency = 2900;
    std::string temperature = "37,00";
    std::uint32_t seed = 1;
    // Answer "Send" from the sensor model (set-up) instead of the curve (study).
    // Without it the sensor answers while a set-up runs: from "LCD1=Идет
    // калибровка!" or the first "R1="/"Freq=" until a display text of a study or
    // of rest; a study's display text starts the curve anew.
    bool sensorMode = false;
    // The sensor goes into water as a user puts it there when asked: at the first
    // level change after a frequency change of a set-up; it comes out when the
    // settings are stored or a display text of a study or of rest arrives.
    bool waterWhenAsked = false;
};

// One reply to write: its parts (two when split) after `delay`.
struct Reply {
    std::vector<Bytes> parts;
    Millis delay{0};
};

// What happened to one frame, for the log.
struct FrameRecord {
    Millis time{0};
    std::string text;  // UTF-8
    bool crcValid = false;
    std::optional<std::uint16_t> servedValue;  // the value of a measurement reply
};

class AnalyserModel {
  public:
    explicit AnalyserModel(AnalyserConfig config);

    // Handles a received frame at `now`; returns the replies (none, or one).
    std::vector<Reply> onFrame(const ReceivedFrame& frame, Millis now, FrameRecord* record = nullptr);

    // The signal "Send" would report at `now`.
    [[nodiscard]] std::uint16_t valueAt(Millis now) const;

    void setWater(bool water) { water_ = water; }
    // Whether "Send" is answered from the sensor model now.
    [[nodiscard]] bool sensorInUse() const { return config_.sensorMode || setupRunning_; }
    [[nodiscard]] bool water() const { return water_; }
    [[nodiscard]] int r1() const { return r1_; }
    [[nodiscard]] int frequency() const { return frequency_; }
    [[nodiscard]] bool saved() const { return saved_; }
    [[nodiscard]] long requests() const { return requests_; }

  private:
    Reply shape(Bytes reply);
    // What a command tells about the set-up and the study going on.
    void follow(const std::string& text);

    AnalyserConfig config_;
    std::mt19937 rng_;
    std::optional<Millis> firstSend_;
    int r1_;
    int r2_;
    int frequency_;
    bool water_ = false;
    bool setupRunning_ = false;
    bool swept_ = false;  // a frequency was set during this set-up
    bool saved_ = false;
    long requests_ = 0;
};

// The built-in curves: the worked example, and a realistic noisy one.
[[nodiscard]] std::vector<std::uint16_t> workedCurve();
[[nodiscard]] std::vector<std::uint16_t> noisyCurve(std::uint32_t seed);

}  // namespace torvel::device
