#include "core/stored_pen.h"

namespace torvel {

long long colourValueOfRgb(std::uint32_t rgb) {
    const auto red = static_cast<long long>((rgb >> 16) & 0xFFu);
    const auto green = static_cast<long long>((rgb >> 8) & 0xFFu);
    const auto blue = static_cast<long long>(rgb & 0xFFu);
    return red | (green << 8) | (blue << 16);
}

StoredPen settingsStoredPen(const ConfSettings& conf, const std::string& section, const std::string& series) {
    return {conf.value(section, series + "_Pen_Width"), conf.value(section, series + "_Pen_Color"),
            conf.value(section, series + "_Pen_Style")};
}

void setSettingsStoredPen(ConfSettings& conf, const std::string& section, const std::string& series,
                          const StoredPen& pen) {
    conf.set(section, series + "_Pen_Width", pen.width);
    conf.set(section, series + "_Pen_Color", pen.colour);
    conf.set(section, series + "_Pen_Style", pen.style);
}

}  // namespace torvel
