#include "acquisition/study_settings.h"

namespace torvel::acquisition {

namespace {

int readRanged(const IniFile& conf, const char* section, const std::string& key, int fallback, int min,
               int max, std::vector<std::string>* notices) {
    bool malformed = false;
    int v = conf.readInteger(section, key, fallback, &malformed);
    if (v < min || v > max) {
        malformed = true;
        v = fallback;
    }
    if (malformed && notices != nullptr) {
        notices->push_back("Неверное значение " + std::string(section) + "/" + key + ", принято " +
                           std::to_string(v));
    }
    return v;
}

}  // namespace

StudySettings readStudySettings(const IniFile* conf, int analyser, std::vector<std::string>* notices) {
    StudySettings s;
    if (conf == nullptr) {
        return s;
    }
    const std::string n = std::to_string(analyser == 2 ? 2 : 1);
    s.studyMinutes = readRanged(*conf, "Time", "Time_Issl_1", 70, 1, 90, notices);
    s.smoothing = readRanged(*conf, "New_Issl", "Smooth_1", 0, 0, 1, notices) != 0;
    s.noiseLevel = readRanged(*conf, "New_Issl", "Smooth_Level_1", 10, 1, 99, notices);
    s.initialLevel = readRanged(*conf, "New_Issl", "Initial_level_" + n, 200, 1, 999, notices);
    s.bringToLevel = readRanged(*conf, "New_Issl", "Set_Initial_level_" + n, 0, 0, 1, notices) != 0;
    s.zeroLevel = readRanged(*conf, "Elektric_1", "Level_Zero_1", 20, 0, 999, notices);
    return s;
}

}  // namespace torvel::acquisition
