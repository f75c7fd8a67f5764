#include "core/calc_settings.h"

#include <string_view>

namespace torvel {

namespace {

struct KeyPlace {
    std::string_view section;
    std::string_view key;
    int defaultWithFile;
};

// Section of each key and its value when the file lacks it.
constexpr KeyPlace kPlaces[] = {
    {"Calc_Param", "Level_Tg", 30}, {"Algoritm", "Level_A5", 5},  {"Algoritm", "Level_T5", 10},
    {"Algoritm", "Calc_MA", 0},     {"Algoritm", "Calc_A1", 0},   {"Algoritm", "Calc_T1", 1},
    {"Algoritm", "Calc_A1_Min", 5}, {"Algoritm", "Calc_A2", 100},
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

IndicatorSettings readIndicatorSettings(const IniFile* conf, std::vector<std::string>* notices) {
    IndicatorSettings s;
    if (conf == nullptr) {
        return s;
    }
    for (const auto& p : kPlaces) {
        const auto& k = keyInfo(p.key);
        bool malformed = false;
        int v = conf->readInteger(p.section, p.key, p.defaultWithFile, &malformed);
        if (v < k.min || v > k.max) {
            malformed = true;
            v = p.defaultWithFile;
        }
        if (malformed && notices != nullptr) {
            notices->push_back("Неверное значение " + std::string(p.section) + "/" + std::string(p.key) +
                               ", принято " + std::to_string(v));
        }
        s.*(k.member) = v;
    }
    return s;
}

void writeIndicatorSettings(IniFile& conf, const IndicatorSettings& settings) {
    for (const auto& p : kPlaces) {
        conf.setInteger(p.section, p.key, settings.*(keyInfo(p.key).member));
    }
}

}  // namespace torvel
