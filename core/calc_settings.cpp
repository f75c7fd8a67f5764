#include "core/calc_settings.h"

#include <string_view>

#include "core/conf_settings.h"

namespace torvel {

namespace {

// The section each calculation key lives in; defaults and ranges come from the key table.
struct KeyPlace {
    const char* section;
    const char* key;
};

constexpr KeyPlace kPlaces[] = {
    {"Calc_Param", "Level_Tg"},  {"Algoritm", "Level_A5"}, {"Algoritm", "Level_T5"},
    {"Algoritm", "Calc_MA"},     {"Algoritm", "Calc_A1"},  {"Algoritm", "Calc_T1"},
    {"Algoritm", "Calc_A1_Min"}, {"Algoritm", "Calc_A2"},
};

const IndicatorSettingKey& keyInfo(std::string_view key) {
    for (const auto& k : kIndicatorSettingKeys) {
        if (k.key == key) {
            return k;
        }
    }
    return kIndicatorSettingKeys.front();  // every place names a known key
}

}  // namespace

IndicatorSettings indicatorSettingsOf(const ConfSettings& conf) {
    IndicatorSettings s;
    for (const auto& p : kPlaces) {
        s.*(keyInfo(p.key).member) = static_cast<int>(conf.value(p.section, p.key));
    }
    return s;
}

IndicatorSettings readIndicatorSettings(const IniFile* conf, std::vector<std::string>* notices) {
    IndicatorSettings s;
    if (conf == nullptr) {
        return s;
    }
    for (const auto& p : kPlaces) {
        s.*(keyInfo(p.key).member) =
            static_cast<int>(readConfValue(*conf, confKey(p.section, p.key), notices));
    }
    return s;
}

void writeIndicatorSettings(IniFile& conf, const IndicatorSettings& settings) {
    for (const auto& p : kPlaces) {
        conf.setInteger(p.section, p.key, settings.*(keyInfo(p.key).member));
    }
}

}  // namespace torvel
