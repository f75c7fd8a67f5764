// A line's pen as the settings file keeps it: width, colour value with red in the
// low byte, style code 1..6 (1 solid, 2 dash, 3 dot, 4 dash-dot, 5 dash-dot-dot, 6 small dots).
#pragma once

#include <string>

#include "core/conf_settings.h"

namespace torvel {

// A colour value as the settings keep it (red in the low byte) from #RRGGBB (a higher byte is ignored).
[[nodiscard]] constexpr long long colourValueOfRgb(unsigned rgb) {
    return static_cast<long long>(((rgb >> 16) & 0xFFu) | (rgb & 0xFF00u) | ((rgb & 0xFFu) << 16));
}

struct StoredPen {
    long long width = 1;
    long long colour = 255;
    long long style = 1;
};

// The pen kept as `<series>_Pen_Width`, `_Pen_Color` and `_Pen_Style` in `section`.
[[nodiscard]] StoredPen settingsStoredPen(const ConfSettings& conf, const std::string& section,
                                          const std::string& series);
void setSettingsStoredPen(ConfSettings& conf, const std::string& section, const std::string& series,
                          const StoredPen& pen);

}  // namespace torvel
