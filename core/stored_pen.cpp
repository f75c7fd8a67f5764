#include "core/stored_pen.h"

namespace torvel {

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
