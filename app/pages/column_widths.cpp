#include "app/pages/column_widths.h"

#include <QHeaderView>

#include <algorithm>

namespace torvel::app {

void bindColumnWidths(QTableView& view, ConfSettings& conf, const std::string& section,
                      const std::vector<std::string>& keys, const std::function<int(int column)>& minimum) {
    for (int c = 0; c < static_cast<int>(keys.size()); ++c) {
        const std::string& key = keys[static_cast<std::size_t>(c)];
        const auto stored = static_cast<int>(conf.value(section, key));
        const auto initial = static_cast<int>(confKey(section, key).withoutFile);
        view.setColumnWidth(c, stored == initial ? std::max(stored, minimum(c)) : stored);
    }
    QObject::connect(view.horizontalHeader(), &QHeaderView::sectionResized, &view,
                     [&conf, section, keys](int column, int, int width) {
                         if (column >= 0 && column < static_cast<int>(keys.size())) {
                             conf.set(section, keys[static_cast<std::size_t>(column)], width);
                         }
                     });
}

}  // namespace torvel::app
