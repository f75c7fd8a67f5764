// The grids beside the live and combined charts: the twenty indicators of a
// running study with their norms, values out of norm in red.
#pragma once

#include <QTableWidget>

#include <array>
#include <vector>

#include "core/indicators.h"
#include "core/names_table.h"
#include "core/norm_rules.h"

namespace torvel::charts {

inline constexpr QRgb kOutOfNormRed = 0xFF0000;

// The look every indicator grid shares: fixed rows, no editing, hints on hover.
void setUpGridLook(QTableWidget& grid);
// The item of a cell, made when the cell has none yet.
[[nodiscard]] QTableWidgetItem* gridCell(QTableWidget& grid, int row, int column);

// The value a live cell is judged by: its text up to the first blank (the unit
// dropped), read as a number; nothing for an empty or unreadable text.
[[nodiscard]] std::optional<double> judgedValue(const QString& cellText, char sep);

// The value texts of a live pass and which are out of norm. A cell with a value
// sets or clears its flag in `flags`; an empty one leaves it as it was.
struct LiveValues {
    std::array<QString, kSlotCount> texts;
    std::array<bool, kSlotCount> red{};
};
[[nodiscard]] LiveValues judgeLiveValues(const IndicatorCells& cells, const NormIntervals& intervals,
                                         std::array<bool, kSlotCount>& flags, char sep);

// "№", "Параметр", "Обозн.", "Норма", "Значение"; rows "01".."20".
class LiveIndicatorGrid : public QTableWidget {
  public:
    explicit LiveIndicatorGrid(QWidget* parent = nullptr);

    void setNames(const NamesTable& names);
    // The norm column's texts and the hints of each row (the norm, its bounds).
    void setNorms(const std::array<QString, kSlotCount>& ranges,
                  const std::array<QString, kSlotCount>& hints);
    // The interval the values are judged against (taken at the study's start).
    void setIntervals(const NormIntervals& intervals) { intervals_ = intervals; }
    // The value column from the cells of a live pass; red where out of norm.
    void showValues(const IndicatorCells& cells, char sep);
    void clearValues();

    [[nodiscard]] QString valueText(int slot) const;
    [[nodiscard]] bool outOfNorm(int slot) const { return flags_.at(static_cast<std::size_t>(slot - 1)); }
    [[nodiscard]] const std::array<bool, kSlotCount>& flags() const { return flags_; }

  private:
    QTableWidgetItem* cellItem(int row, int column);

    NormIntervals intervals_;
    std::array<bool, kSlotCount> flags_{};
};

// The comparison grid of the combined chart: a row per analyser with the
// surname, the start, and the twenty values in the colours of its live grid.
class ComparisonGrid : public QTableWidget {
  public:
    explicit ComparisonGrid(int rows, QWidget* parent = nullptr);

    void setDesignations(const NamesTable& names);
    // Row n (1..rowCount()): columns 0 and 1. Here and below a column grows to show a text whole.
    void setStudy(int n, const QString& surname, const QString& started);
    // Row n: the values of a live pass, red out of norm, as in the analyser's live grid.
    void setValues(int n, const IndicatorCells& cells, const NormIntervals& intervals, char sep);
    void setHints(int n, const std::array<QString, kSlotCount>& hints);
    void clearValues(int n);

  private:
    QTableWidgetItem* cellItem(int row, int column);
    void widenToShow(int column, const QTableWidgetItem& item);
    std::vector<std::array<bool, kSlotCount>> flags_;
};

}  // namespace torvel::charts
