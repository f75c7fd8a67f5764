// The names table: full name, designation and display format of each indicator,
// kept in Torvel_Alias_Names.ini.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "core/ini_file.h"
#include "core/slot_map.h"

namespace torvel {

struct NameRow {
    std::string name;
    std::string designation;
    std::string format;  // display format of the stored values; empty: general text

    friend bool operator==(const NameRow&, const NameRow&) = default;
};

class NamesTable {
  public:
    // The built-in texts.
    NamesTable();

    [[nodiscard]] static const std::array<NameRow, kSlotCount>& builtIn();
    void restoreBuiltIn() { rows_ = builtIn(); }

    [[nodiscard]] const NameRow& row(int slot) const { return rows_.at(static_cast<std::size_t>(slot - 1)); }
    NameRow& row(int slot) { return rows_.at(static_cast<std::size_t>(slot - 1)); }

    // Reads sections Col_1..Col_3, keys Row_1..Row_20; a missing key keeps the built-in value.
    void read(const IniFile& file);
    // Writes all 60 cells into the file's sections.
    void write(IniFile& file) const;

    friend bool operator==(const NamesTable&, const NamesTable&) = default;

    // Status-panel texts of the reload.
    static constexpr const char* kFileFound =
        "Файл алиасных имён найден! Установлены последние использовавшиеся значения параметров!";
    static constexpr const char* kFileMissing =
        "Внимание! Файл алиасных имён НЕ найден! Установлены значения параметров по умолчанию!";

  private:
    std::array<NameRow, kSlotCount> rows_;
};

// A value shown with a display format: "0" a digit (the count after "." gives
// the decimals), "." the decimal separator, every other character as it is
// ("0.0 мин" shows 16.6 as "16,6 мин"). Rounded half away from zero. An empty
// format gives the general text.
[[nodiscard]] std::string formatWithPattern(double value, const std::string& pattern, char sep);

// The decimals a display format shows; nothing for a format that shows the general text
// (an empty one) or no number at all.
[[nodiscard]] std::optional<int> patternDecimals(const std::string& pattern);
// The value as the format shows it: rounded to its decimals, half away from zero; unchanged
// where the format shows the general text or no number.
[[nodiscard]] double roundAsShown(double value, const std::string& pattern);

}  // namespace torvel
