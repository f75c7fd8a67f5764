// Number texts shown to the user: the general text of a number and FormatData.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace torvel {

// The decimal separator of every number the program shows and writes for the user, whatever the
// system locale: the comma, as the stored texts ("0,2 мин") and the earlier program have it.
inline constexpr char kDecimalSeparator = ',';

// Shortest decimal text of a number with at most 15 significant digits, no
// trailing zeros, `sep` as the decimal separator. Scientific form ("1,5E-7")
// only below 1e-5 or from 1e15 on.
[[nodiscard]] std::string generalText(long double value, char sep);

// Reads a number written with `sep` as the decimal separator (an exponent is
// allowed); nothing for anything else, including trailing characters, "inf",
// "nan" and numbers beyond the range of a double.
[[nodiscard]] std::optional<long double> parseNumber(std::string_view text, char sep);

// Rounds a number given as text to n decimals, ties to even, and returns its
// general text. A text that is not a number comes back unchanged.
[[nodiscard]] std::string FormatData(std::string_view text, int n, char sep);

// FormatData of the general text of a value, as every caller uses it.
[[nodiscard]] std::string formatValue(double value, int n, char sep);

// Shortest text that reads back as the same double ("0.1", "33.333333333333336").
[[nodiscard]] std::string roundTripText(double value);

}  // namespace torvel
