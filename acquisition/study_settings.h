// The study settings as the main settings file keeps them.
#pragma once

#include <string>
#include <vector>

#include "acquisition/acquisition_io.h"
#include "core/conf_settings.h"
#include "core/ini_file.h"

namespace torvel::acquisition {

// Without a file the settings keep their initial values; a file that lacks a key
// gives that key's default ("Сглаживать помехи" then reads off). A value that is
// not a whole number or lies outside its range falls back and adds a notice.
[[nodiscard]] StudySettings readStudySettings(const IniFile* conf, int analyser,
                                              std::vector<std::string>* notices);

// The study settings of settings digit 1..8 ("Initial_level_<digit>") as the program holds them while it
// runs.
[[nodiscard]] StudySettings studySettingsOf(const ConfSettings& conf, int analyser);

}  // namespace torvel::acquisition
