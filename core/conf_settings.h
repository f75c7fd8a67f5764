// Torvel_Conf.ini: every key of the main settings file with its value when the
// file lacks it, its value without any file, whether start-up reads it and
// whether exit writes it.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/ini_file.h"

namespace torvel {

struct ConfKey {
    std::string section;
    std::string key;
    long long withFile;     // the file exists but lacks the key
    long long withoutFile;  // there is no file: the control's initial value
    bool read;
    bool write;
    long long min;
    long long max;
    // 3..8: a key of that analyser alone, written only when the settings serve that many analysers.
    int analyser = 0;
};

// Analysers past the first two keep their own live-chart section ("Chart_K") and
// initial level ("Initial_level_K"); their curve's colour is analyser K's own.
inline constexpr int kFirstOwnKeysAnalyser = 3;
inline constexpr int kLastOwnKeysAnalyser = 8;
[[nodiscard]] long long analyserCurveColour(int number);

// The whole table, in the order exit writes it (a new file gets its sections in this order).
[[nodiscard]] const std::vector<ConfKey>& confKeys();
// One key of the table; throws std::out_of_range for a key it does not have.
[[nodiscard]] const ConfKey& confKey(const std::string& section, const std::string& key);
// The file's value of a key, or its with-file default when the key is missing or
// its value is not a whole number in range (then with a notice).
[[nodiscard]] long long readConfValue(const IniFile& file, const ConfKey& key,
                                      std::vector<std::string>* notices);

class ConfSettings {
  public:
    // The values without any file.
    ConfSettings();

    // Start-up: every key marked for reading takes the file's value, or its
    // with-file default when the key is missing or its value is not a number in
    // range (then with a notice). Keys start-up does not read keep their values.
    void read(const IniFile& file, std::vector<std::string>* notices);
    // Exit: writes every key marked for writing; everything else in the file stays.
    // Keys of analysers past `count` are not written (default: two, as without [Analysers] Count).
    void write(IniFile& file) const;
    void setAnalyserCount(int count) { analyserCount_ = count; }

    [[nodiscard]] long long value(const std::string& section, const std::string& key) const;
    void set(const std::string& section, const std::string& key, long long v);

    static constexpr const char* kFileFound =
        "Конфигурационный файл найден! Установлены последние использовавшиеся значения параметров!";
    static constexpr const char* kFileMissing =
        "Внимание! Конфигурационный файл НЕ найден! Установлены значения параметров по умолчанию!";

  private:
    std::map<std::pair<std::string, std::string>, long long> values_;
    int analyserCount_ = 2;
};

}  // namespace torvel
