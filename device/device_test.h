// The manual calibration guidance and the glycerol check of the device test.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/setup_machine.h"

namespace torvel::device {

class GuidanceView {
  public:
    virtual ~GuidanceView() = default;
    virtual void setMeter(int meter, int position, MeterColour colour, bool labelGreen) = 0;
    virtual void setGuidance(std::string_view text, int fontSize, bool visible) = 0;
    virtual void showFinished(std::string_view label) = 0;
    virtual void setTestPenGreen() = 0;
    virtual void showMessage(std::string_view text) = 0;
    // Press "Остановить тест прибора".
    virtual void stopTest() = 0;
    virtual void startGlycerolCheck() = 0;
};

enum class Liquid { Water, Glycerol };

// How the manual test of an analyser kind differs: the meter a lost reading puts back to half, and
// whether a glycerol test gets its extra check (else every liquid ends with "device ready").
struct GuidanceConfig {
    int lostReadingMeter = 0;
    bool glycerolCheck = true;
};

// Timer_SMetr: once a second while the manual test runs.
class ManualGuidance {
  public:
    explicit ManualGuidance(GuidanceView& view, GuidanceConfig config = {}) : view_(view), config_(config) {}

    void start();
    // One tick: `value` is the current reading as its label shows it, `readings`
    // the set-up machine's count. False when the guidance has ended.
    bool tick(int value, int readings, double minutesPerReading, int testMinutes, Liquid liquid);

    [[nodiscard]] int meter(int i) const { return meters_[static_cast<std::size_t>(i)]; }
    [[nodiscard]] bool running() const { return running_; }

  private:
    void setMeter(int i, int position, MeterColour colour, bool green);

    GuidanceView& view_;
    GuidanceConfig config_;
    bool running_ = false;
    std::array<int, 3> meters_{};
    int NoDyn_ = 1;
    std::vector<int> Znachen_;
};

// Timer_Glizerin: the verdict on the latest reading; nothing at exactly 850 or 900.
[[nodiscard]] std::optional<std::string_view> glycerolVerdict(int reading);

}  // namespace torvel::device
