// A line's pen as the settings file keeps it: width, colour value with red in the
// low byte, style code 1..6 (1 solid, 2 dash, 3 dot, 4 dash-dot, 5 dash-dot-dot, 6 small dots).
#pragma once

#include <cstdint>
#include <string>

#include "core/conf_settings.h"

namespace torvel {

struct StoredPen {
    long long width = 1;
    long long colour = 255;
    long long style = 1;
};

// The colour value (red in the low byte) of a 0xRRGGBB colour.
[[nodiscard]] long long colourValueOfRgb(std::uint32_t rgb);

// The pen kept as `<series>_Pen_Width`, `_Pen_Color` and `_Pen_Style` in `section`.
[[nodiscard]] StoredPen settingsStoredPen(const ConfSettings& conf, const std::string& section,
                                          const std::string& series);
void setSettingsStoredPen(ConfSettings& conf, const std::string& section, const std::string& series,
                          const StoredPen& pen);

}  // namespace torvel
