// The calculation settings as the main settings file keeps them.
#pragma once

#include <string>
#include <vector>

#include "core/indicator_settings.h"
#include "core/ini_file.h"

namespace torvel {

// Without a file every setting keeps its initial value; a file that lacks a key
// gives that key's default (Level_Tg: 30). A value that is not a whole number or
// lies outside its range falls back the same way and adds a notice.
[[nodiscard]] IndicatorSettings readIndicatorSettings(const IniFile* conf, std::vector<std::string>* notices);

class ConfSettings;
// The eight settings as the program holds them while it runs.
[[nodiscard]] IndicatorSettings indicatorSettingsOf(const ConfSettings& conf);

// Writes the eight keys into their sections.
void writeIndicatorSettings(IniFile& conf, const IndicatorSettings& settings);

}  // namespace torvel
