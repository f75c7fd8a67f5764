#include "charts/indicator_grid.h"

#include <QHeaderView>

#include "core/indicator_texts.h"

namespace torvel::charts {

namespace {

constexpr int kValueColumn = 4;
constexpr int kRowHeight = 20;
// Room beside a cell's text: its margins and the grid line.
constexpr int kCellPadding = 8;

}  // namespace

void setUpGridLook(QTableWidget& grid) {
    grid.verticalHeader()->setVisible(false);
    grid.verticalHeader()->setDefaultSectionSize(kRowHeight);
    grid.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid.setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid.setSelectionMode(QAbstractItemView::ContiguousSelection);
    grid.setWordWrap(false);
    grid.setMouseTracking(true);
}

QTableWidgetItem* gridCell(QTableWidget& grid, int row, int column) {
    QTableWidgetItem* it = grid.item(row, column);
    if (it == nullptr) {
        it = new QTableWidgetItem;
        grid.setItem(row, column, it);
    }
    return it;
}

std::optional<double> judgedValue(const QString& cellText, char sep) {
    QString number = cellText.section(QLatin1Char(' '), 0, 0);
    if (number.isEmpty()) {
        return std::nullopt;
    }
    number.replace(QLatin1Char(sep), QLatin1Char('.'));
    bool ok = false;
    const double v = number.toDouble(&ok);
    return ok ? std::optional<double>(v) : std::nullopt;
}

LiveValues judgeLiveValues(const IndicatorCells& cells, const NormIntervals& intervals,
                           std::array<bool, kSlotCount>& flags, char sep) {
    LiveValues v;
    for (int k = 1; k <= kSlotCount; ++k) {
        const auto i = static_cast<std::size_t>(k - 1);
        if (const auto& value = cells.cell(k)) {
            v.texts[i] = QString::fromStdString(liveIndicatorText(k, *value, sep));
        }
        if (const auto judged = judgedValue(v.texts[i], sep)) {
            flags[i] = intervals.outOfNorm(k, *judged);
        }
        v.red[i] = !v.texts[i].isEmpty() && flags[i];
    }
    return v;
}

static void paintValue(QTableWidgetItem* it, const QString& text, bool red) {
    if (text != it->text()) {
        it->setText(text);
    }
    it->setForeground(red ? QBrush(QColor::fromRgb(kOutOfNormRed)) : QBrush());
    QFont f = it->font();
    f.setBold(red);
    it->setFont(f);
}

LiveIndicatorGrid::LiveIndicatorGrid(QWidget* parent) : QTableWidget(kSlotCount, 5, parent) {
    setUpGridLook(*this);
    setHorizontalHeaderLabels({QStringLiteral("№"), QStringLiteral("Параметр"), QStringLiteral("Обозн."),
                               QStringLiteral("Норма"), QStringLiteral("Значение")});
    horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    for (int r = 0; r < kSlotCount; ++r) {
        cellItem(r, 0)->setText(QStringLiteral("%1").arg(r + 1, 2, 10, QLatin1Char('0')));
    }
    setAccessibleName(QStringLiteral("Показатели исследования"));
}

QTableWidgetItem* LiveIndicatorGrid::cellItem(int row, int column) {
    return gridCell(*this, row, column);
}

void LiveIndicatorGrid::setNames(const NamesTable& names) {
    for (int k = 1; k <= kSlotCount; ++k) {
        const auto& row = names.row(k);
        cellItem(k - 1, 1)->setText(QString::fromStdString(row.name));
        cellItem(k - 1, 1)->setToolTip(QString::fromStdString(row.name));
        cellItem(k - 1, 2)->setText(QString::fromStdString(row.designation));
        cellItem(k - 1, 2)->setToolTip(QString::fromStdString(row.designation));
    }
}

void LiveIndicatorGrid::setNorms(const std::array<QString, kSlotCount>& ranges,
                                 const std::array<QString, kSlotCount>& hints) {
    for (int r = 0; r < kSlotCount; ++r) {
        const auto i = static_cast<std::size_t>(r);
        cellItem(r, 3)->setText(ranges[i]);
        cellItem(r, 3)->setToolTip(hints[i]);
        cellItem(r, kValueColumn)->setToolTip(hints[i]);
    }
}

void LiveIndicatorGrid::showValues(const IndicatorCells& cells, char sep) {
    const LiveValues v = judgeLiveValues(cells, intervals_, flags_, sep);
    for (int k = 1; k <= kSlotCount; ++k) {
        const auto i = static_cast<std::size_t>(k - 1);
        paintValue(cellItem(k - 1, kValueColumn), v.texts[i], v.red[i]);
    }
}

void LiveIndicatorGrid::clearValues() {
    for (int r = 0; r < kSlotCount; ++r) {
        cellItem(r, kValueColumn)->setText(QString());
        cellItem(r, kValueColumn)->setForeground(QBrush());
    }
}

QString LiveIndicatorGrid::valueText(int slot) const {
    const QTableWidgetItem* it = item(slot - 1, kValueColumn);
    return it != nullptr ? it->text() : QString();
}

ComparisonGrid::ComparisonGrid(int rows, QWidget* parent)
    : QTableWidget(rows, 2 + kSlotCount, parent), flags_(static_cast<std::size_t>(rows)) {
    setUpGridLook(*this);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setAccessibleName(QStringLiteral("Сравнение текущих исследований"));
}

QTableWidgetItem* ComparisonGrid::cellItem(int row, int column) {
    return gridCell(*this, row, column);
}

void ComparisonGrid::setDesignations(const NamesTable& names) {
    QStringList titles{QStringLiteral("Фамилия"), QStringLiteral("Начало")};
    for (int k = 1; k <= kSlotCount; ++k) {
        titles << QString::fromStdString(names.row(k).designation);
    }
    setHorizontalHeaderLabels(titles);
    for (int c = 0; c < columnCount(); ++c) {
        horizontalHeaderItem(c)->setToolTip(c < 2 ? titles.at(c)
                                                  : QString::fromStdString(names.row(c - 1).name));
    }
}

void ComparisonGrid::widenToShow(int column, const QTableWidgetItem& item) {
    const int needed = QFontMetrics(item.font()).horizontalAdvance(item.text()) + kCellPadding;
    if (needed > columnWidth(column)) {
        setColumnWidth(column, needed);
    }
}

void ComparisonGrid::setStudy(int n, const QString& surname, const QString& started) {
    int column = 0;
    for (const QString& text : {surname, started}) {
        QTableWidgetItem* it = cellItem(n - 1, column);
        it->setText(text);
        it->setToolTip(text);
        widenToShow(column++, *it);
    }
}

void ComparisonGrid::setValues(int n, const IndicatorCells& cells, const NormIntervals& intervals, char sep) {
    const LiveValues v = judgeLiveValues(cells, intervals, flags_.at(static_cast<std::size_t>(n - 1)), sep);
    for (int k = 1; k <= kSlotCount; ++k) {
        const auto i = static_cast<std::size_t>(k - 1);
        QTableWidgetItem* it = cellItem(n - 1, k + 1);
        paintValue(it, v.texts[i], v.red[i]);
        widenToShow(k + 1, *it);
    }
}

void ComparisonGrid::setHints(int n, const std::array<QString, kSlotCount>& hints) {
    for (int k = 1; k <= kSlotCount; ++k) {
        cellItem(n - 1, k + 1)->setToolTip(hints[static_cast<std::size_t>(k - 1)]);
    }
}

void ComparisonGrid::clearValues(int n) {
    for (int c = 2; c < columnCount(); ++c) {
        cellItem(n - 1, c)->setText(QString());
        cellItem(n - 1, c)->setForeground(QBrush());
    }
}

}  // namespace torvel::charts
