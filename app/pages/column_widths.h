// Column widths of a page's list kept in the settings (section `section`, one key
// a column): restored when the page is built, stored whenever the user resizes one.
#pragma once

#include <QTableView>

#include <functional>
#include <string>
#include <vector>

#include "core/conf_settings.h"

namespace torvel::app {

// `keys[c]` is the settings key of column c. A width still at its initial value
// is widened to `minimum(c)` (what this font needs for the column's title).
void bindColumnWidths(QTableView& view, ConfSettings& conf, const std::string& section,
                      const std::vector<std::string>& keys, const std::function<int(int column)>& minimum);

}  // namespace torvel::app
