// Texts of indicator values in the live grid and in the stored-study grid.
#pragma once

#include <string>

namespace torvel {

// Live grid, value column: times with " мин.", IRLS with " %".
[[nodiscard]] std::string liveIndicatorText(int slot, double value, char sep);
// Stored-study grid, value column: the same roundings without units.
[[nodiscard]] std::string storedIndicatorText(int slot, double value, char sep);

}  // namespace torvel
