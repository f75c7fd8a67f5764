#include "acquisition/study_settings.h"

#include "core/conf_settings.h"

namespace torvel::acquisition {

namespace {

// The digit of the initial-level keys: 1..8 (anything else reads analyser 1's).
std::string digitOf(int analyser) {
    return std::to_string(analyser >= 2 && analyser <= kLastOwnKeysAnalyser ? analyser : 1);
}

int read(const IniFile& conf, const char* section, const std::string& key,
         std::vector<std::string>* notices) {
    return static_cast<int>(readConfValue(conf, confKey(section, key), notices));
}

}  // namespace

StudySettings readStudySettings(const IniFile* conf, int analyser, std::vector<std::string>* notices) {
    StudySettings s;
    if (conf == nullptr) {
        return s;
    }
    const std::string n = digitOf(analyser);
    s.studyMinutes = read(*conf, "Time", "Time_Issl_1", notices);
    s.smoothing = read(*conf, "New_Issl", "Smooth_1", notices) != 0;
    s.noiseLevel = read(*conf, "New_Issl", "Smooth_Level_1", notices);
    s.initialLevel = read(*conf, "New_Issl", "Initial_level_" + n, notices);
    s.bringToLevel = read(*conf, "New_Issl", "Set_Initial_level_" + n, notices) != 0;
    s.zeroLevel = read(*conf, "Elektric_1", "Level_Zero_1", notices);
    return s;
}

StudySettings studySettingsOf(const ConfSettings& conf, int analyser) {
    const std::string n = digitOf(analyser);
    StudySettings s;
    s.studyMinutes = static_cast<int>(conf.value("Time", "Time_Issl_1"));
    s.smoothing = conf.value("New_Issl", "Smooth_1") != 0;
    s.noiseLevel = static_cast<int>(conf.value("New_Issl", "Smooth_Level_1"));
    s.initialLevel = static_cast<int>(conf.value("New_Issl", "Initial_level_" + n));
    s.bringToLevel = conf.value("New_Issl", "Set_Initial_level_" + n) != 0;
    s.zeroLevel = static_cast<int>(conf.value("Elektric_1", "Level_Zero_1"));
    return s;
}

}  // namespace torvel::acquisition
