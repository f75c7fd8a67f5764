// The eight settings that steer an indicator pass.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace torvel {

struct IndicatorSettings {
    int startWindowMinutes = 1;  // X            (Calc_T1,     0..10)
    int riseAboveMinimum = 5;    // dA1          (Calc_A1_Min, 1..200)
    int a1Rule = 0;              // 0 "A1 = A0", 1 "A1 = Aх при Т1 = X мин." (Calc_A1)
    int a2Step = 100;            // dA2          (Calc_A2,     1..200)
    int slopeRatioPercent = 50;  // L            (Level_Tg,    1..99)
    int maximumStep = 5;         // dA5          (Level_A5,    1..99)
    int waitMinutes = 10;        // W5           (Level_T5,    1..99)
    int maRule = 0;              // 0 "MA = A5 - A1", 1 "MA = A5 - A0" (Calc_MA)

    friend bool operator==(const IndicatorSettings&, const IndicatorSettings&) = default;
};

// One setting as the settings file names it, with its range.
struct IndicatorSettingKey {
    std::string_view key;
    int min;
    int max;
    int IndicatorSettings::*member;
};

extern const std::array<IndicatorSettingKey, 8> kIndicatorSettingKeys;

// Sets the setting named by its settings-file key. Returns an empty string on
// success, else a message (in Russian) saying what is wrong.
[[nodiscard]] std::string setIndicatorSetting(IndicatorSettings& settings, std::string_view key,
                                              std::string_view value);

}  // namespace torvel
