#include "core/indicator_settings.h"

#include <charconv>

namespace torvel {

const std::array<IndicatorSettingKey, 8> kIndicatorSettingKeys = {{
    {"Calc_T1", 0, 10, &IndicatorSettings::startWindowMinutes},
    {"Calc_A1_Min", 1, 200, &IndicatorSettings::riseAboveMinimum},
    {"Calc_A1", 0, 1, &IndicatorSettings::a1Rule},
    {"Calc_A2", 1, 200, &IndicatorSettings::a2Step},
    {"Level_Tg", 1, 99, &IndicatorSettings::slopeRatioPercent},
    {"Level_A5", 1, 99, &IndicatorSettings::maximumStep},
    {"Level_T5", 1, 99, &IndicatorSettings::waitMinutes},
    {"Calc_MA", 0, 1, &IndicatorSettings::maRule},
}};

std::string setIndicatorSetting(IndicatorSettings& settings, std::string_view key, std::string_view value) {
    for (const auto& k : kIndicatorSettingKeys) {
        if (k.key != key) {
            continue;
        }
        int v = 0;
        const auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
        if (value.empty() || ec != std::errc() || ptr != value.data() + value.size()) {
            return "Значение параметра " + std::string(key) + " должно быть целым числом: \"" +
                   std::string(value) + "\"";
        }
        if (v < k.min || v > k.max) {
            return "Значение параметра " + std::string(key) + " вне диапазона " + std::to_string(k.min) +
                   "…" + std::to_string(k.max) + ": " + std::string(value);
        }
        settings.*(k.member) = v;
        return {};
    }
    std::string known;
    for (const auto& k : kIndicatorSettingKeys) {
        known += (known.empty() ? "" : ", ") + std::string(k.key);
    }
    return "Неизвестный параметр расчёта: " + std::string(key) + " (известны: " + known + ")";
}

}  // namespace torvel
