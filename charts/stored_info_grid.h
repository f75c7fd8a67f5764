// The information grid beside the stored-study chart: 27 rows (name, date and
// time of the study, a sample of its line, the value under the cursor, the
// twenty indicators), the row titles, designations and norms in the first three
// columns and one column per shown study, values out of norm in red.
#pragma once

#include <QPen>
#include <QTableWidget>

#include <array>
#include <optional>
#include <vector>

#include "core/indicators.h"
#include "core/names_table.h"

namespace torvel::charts {

struct StoredColumn {
    QString surname, name, patronymic;
    QString date, time;
    std::array<QString, kSlotCount> texts;  // display texts of D01..D20
    std::array<bool, kSlotCount> red{};     // out of the norm interval
    QPen pen;                               // the study's line
};

class StoredInfoGrid : public QTableWidget {
  public:
    static constexpr int kRows = 27;
    static constexpr int kFirstStudy = 3;  // column of the first study
    static constexpr int kLineRow = 5;
    static constexpr int kCursorRow = 6;
    static constexpr int kFirstIndicatorRow = 7;

    explicit StoredInfoGrid(QWidget* parent = nullptr);

    void setNames(const NamesTable& names);
    void setNorms(const std::array<QString, kSlotCount>& ranges);
    void clearStudies();
    void addStudy(const StoredColumn& column);
    void setPen(int study, const QPen& pen);
    [[nodiscard]] QPen pen(int study) const { return pens_.at(static_cast<std::size_t>(study)); }
    [[nodiscard]] int studies() const { return columnCount() - kFirstStudy; }
    // The width that shows the title columns and `studies` study columns without scrolling sideways.
    [[nodiscard]] int widthFor(int studies) const;
    // Row 6: the cursor's time ("0.0" with the separator) and each study's value there (empty: none).
    void setCursorValues(double minutes, const std::vector<std::optional<double>>& values, char sep);
    // Which values of a study are out of norm (kept for the printed report).
    [[nodiscard]] const std::array<bool, kSlotCount>& flags(int study) const {
        return flags_.at(static_cast<std::size_t>(study));
    }

  private:
    std::vector<QPen> pens_;
    std::vector<std::array<bool, kSlotCount>> flags_;
};

// The compact view: rows 0, 9, 10, 12, 13, 15, 16, 19, 21, 22, 23, 26 of the
// information grid, its first four columns (the study of slot 0 only).
void fillCompactGrid(const StoredInfoGrid& from, QTableWidget& compact);

}  // namespace torvel::charts
