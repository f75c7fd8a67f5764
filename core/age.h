// A patient's age from the time elapsed since the birth date.
#pragma once

#include <string>

namespace torvel {

// Age text ("45,3 лет", "0 лет") for `days` elapsed since birth (with fraction):
// one day is taken off per four whole years, then the years are rounded to one decimal.
[[nodiscard]] std::string ageText(double days, char sep);

// Index 0..9 of the norm age group for `days` elapsed since birth.
[[nodiscard]] int ageGroupIndex(double days);

// AGE value of the norm rows of group 0..9 (3, 10, 20, ..., 80, 150).
[[nodiscard]] int ageGroupBound(int groupIndex);

}  // namespace torvel
