// The rules of norm intervals that every view shares: the inclusive out-of-norm
// test, the range and hint texts, the checks of new norm values, and the
// half-widths that turn a study into a norm.
#pragma once

#include <array>
#include <string>

#include "core/slot_map.h"

namespace torvel {

// Messages of the norms page, exactly as shown ("\r" breaks the line of a message box).
inline constexpr const char* kNormNotNumbers =
    "          В таблице должны быть только числа!\rРазделитель дробной части как в таблице слева!";
inline constexpr const char* kNormMinNotBelow =
    "Минимальное значение показателя\r     должно быть меньше нормы!";
inline constexpr const char* kNormMaxNotAbove =
    "Максимальное значение показателя\r     должно быть больше нормы!";

// A value is out of norm below the lower or above the upper bound; on a bound it is in norm.
[[nodiscard]] constexpr bool outOfNorm(double value, double lower, double upper) {
    return value < lower || value > upper;
}

// The intervals of one norm row (index k - 1 for slot k).
struct NormIntervals {
    std::array<double, kSlotCount> min{};
    std::array<double, kSlotCount> max{};
    [[nodiscard]] bool outOfNorm(int slot, double value) const {
        const auto i = static_cast<std::size_t>(slot - 1);
        return torvel::outOfNorm(value, min[i], max[i]);
    }
};

// "min...max", each as the general number text.
[[nodiscard]] std::string normRangeText(double lower, double upper, char sep);
// "Норма: n (lo...hi)", each through FormatData with 2 decimals.
[[nodiscard]] std::string normHintText(double norm, double lower, double upper, char sep);
// The norm value in the norms page's table, by the slot's kind: amplitudes as
// general text, times + " мин", indices "0.00", slot 20 "0.00" + " %".
[[nodiscard]] std::string normValueText(int slot, double norm, char sep);

struct NormValues {
    double norm = 0;
    double min = 0;
    double max = 0;
};

// Set-as-norm half-widths h(slot).
[[nodiscard]] double setAsNormHalfWidth(int slot);
// A study's value as the norm of its slot: norm v, bounds v - h and v + h (an empty field counts
// as 0), each rounded as the slot's display format shows it, so that the norm table holds the
// numbers the views show. Where rounding would bring a bound onto the norm it stays one shown
// step away: the row still passes the page's checks.
[[nodiscard]] NormValues normFromStudyValue(int slot, double value, const std::string& format = {});

// New values of the norms page, cells [slot - 1][0 norm, 1 min, 2 max] as typed.
// Checked in the page's order: every cell a number (column by column), then
// min < norm on every row, then max > norm on every row; `error` is the first
// message that applies, empty when the values can be saved.
struct NormEdit {
    std::array<NormValues, kSlotCount> values{};
    std::string error;
};
[[nodiscard]] NormEdit checkNewNorms(const std::array<std::array<std::string, 3>, kSlotCount>& cells,
                                     char sep);

}  // namespace torvel
