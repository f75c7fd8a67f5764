#include "charts/stored_info_grid.h"

#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include "charts/indicator_grid.h"
#include "core/number_text.h"

namespace torvel::charts {

namespace {

constexpr int kCompactRows[] = {0, 9, 10, 12, 13, 15, 16, 19, 21, 22, 23, 26};
// The titles' column is narrower than the 212 pixels of old so that five studies fit beside the chart;
// the full title is its hint.
constexpr int kWidths[] = {170, 40, 80, 82};

// Row 5 of a study column: a sample of the study's line across the cell.
class LineSampleDelegate final : public QStyledItemDelegate {
  public:
    explicit LineSampleDelegate(StoredInfoGrid& grid) : QStyledItemDelegate(&grid), grid_(grid) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const int study = index.column() - StoredInfoGrid::kFirstStudy;
        if (index.row() != StoredInfoGrid::kLineRow || study < 0 || study >= grid_.studies()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        painter->save();
        painter->fillRect(option.rect, Qt::white);
        painter->setPen(grid_.pen(study));
        painter->drawLine(option.rect.bottomLeft(), option.rect.topRight());
        painter->restore();
    }

  private:
    StoredInfoGrid& grid_;
};

}  // namespace

StoredInfoGrid::StoredInfoGrid(QWidget* parent) : QTableWidget(kRows, kFirstStudy, parent) {
    setUpGridLook(*this);
    verticalHeader()->setDefaultSectionSize(16);
    horizontalHeader()->setVisible(false);
    setItemDelegate(new LineSampleDelegate(*this));
    const char* titles[][2] = {{"Фамилия", "Ф."},
                               {"Имя", "И."},
                               {"Отчество", "О."},
                               {"Дата исследования", "д.м.г."},
                               {"Время исследования", "ч.м.с"},
                               {"Цвет линии графика", "Тип"},
                               {"Выбранная точка", ""}};
    for (int r = 0; r < kFirstIndicatorRow; ++r) {
        gridCell(*this, r, 0)->setText(QString::fromUtf8(titles[r][0]));
        gridCell(*this, r, 1)->setText(QString::fromUtf8(titles[r][1]));
    }
    for (int c = 0; c < kFirstStudy; ++c) {
        setColumnWidth(c, kWidths[c]);
    }
}

int StoredInfoGrid::widthFor(int studies) const {
    int width = 2 * frameWidth() + verticalScrollBar()->sizeHint().width() + studies * kWidths[3];
    for (int c = 0; c < kFirstStudy; ++c) {
        width += kWidths[c];
    }
    return width + (verticalHeader()->isVisible() ? verticalHeader()->width() : 0);
}

void StoredInfoGrid::setNames(const NamesTable& names) {
    for (int k = 1; k <= kSlotCount; ++k) {
        const int r = kFirstIndicatorRow + k - 1;
        gridCell(*this, r, 0)->setText(QString::fromStdString(names.row(k).name));
        gridCell(*this, r, 1)->setText(QString::fromStdString(names.row(k).designation));
    }
    // Hints: the cell's own text in the title columns and rows 0..6, the designation elsewhere.
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < columnCount(); ++c) {
            QTableWidgetItem* it = gridCell(*this, r, c);
            it->setToolTip(r >= kFirstIndicatorRow && c >= 2 ? item(r, 1)->text() : it->text());
        }
    }
}

void StoredInfoGrid::setNorms(const std::array<QString, kSlotCount>& ranges) {
    for (int k = 1; k <= kSlotCount; ++k) {
        QTableWidgetItem* it = gridCell(*this, kFirstIndicatorRow + k - 1, 2);
        it->setText(ranges[static_cast<std::size_t>(k - 1)]);
        it->setToolTip(item(kFirstIndicatorRow + k - 1, 1)->text());
    }
}

void StoredInfoGrid::clearStudies() {
    setColumnCount(kFirstStudy);
    pens_.clear();
    flags_.clear();
    for (int c = 0; c < kFirstStudy; ++c) {
        setColumnWidth(c, kWidths[c]);
    }
}

void StoredInfoGrid::addStudy(const StoredColumn& column) {
    const int c = columnCount();
    setColumnCount(c + 1);
    setColumnWidth(c, kWidths[3]);
    pens_.push_back(column.pen);
    flags_.push_back(column.red);
    const QString top[] = {column.surname, column.name, column.patronymic, column.date, column.time};
    for (int r = 0; r < 5; ++r) {
        QTableWidgetItem* it = gridCell(*this, r, c);
        it->setText(top[r]);
        it->setToolTip(top[r]);
    }
    gridCell(*this, kLineRow, c)->setToolTip(QString());
    gridCell(*this, kCursorRow, c)->setText(QString());
    for (int k = 1; k <= kSlotCount; ++k) {
        const auto i = static_cast<std::size_t>(k - 1);
        const int r = kFirstIndicatorRow + k - 1;
        QTableWidgetItem* it = gridCell(*this, r, c);
        it->setText(column.texts[i]);
        it->setToolTip(item(r, 1)->text());
        it->setForeground(column.red[i] ? QBrush(QColor::fromRgb(kOutOfNormRed)) : QBrush());
    }
}

void StoredInfoGrid::setPen(int study, const QPen& pen) {
    pens_.at(static_cast<std::size_t>(study)) = pen;
    viewport()->update();
}

void StoredInfoGrid::setCursorValues(double minutes, const std::vector<std::optional<double>>& values,
                                     char sep) {
    QString time = QString::number(minutes, 'f', 1);
    time.replace(QLatin1Char('.'), QLatin1Char(sep));
    gridCell(*this, kCursorRow, 1)->setText(time);
    for (std::size_t s = 0; s < values.size() && static_cast<int>(s) < studies(); ++s) {
        gridCell(*this, kCursorRow, kFirstStudy + static_cast<int>(s))
            ->setText(values[s] ? QString::fromStdString(generalText(*values[s], sep)) : QString());
    }
}

void fillCompactGrid(const StoredInfoGrid& from, QTableWidget& compact) {
    compact.setRowCount(static_cast<int>(std::size(kCompactRows)));
    compact.setColumnCount(4);
    for (int c = 0; c < 4; ++c) {
        compact.setColumnWidth(c, kWidths[c]);
    }
    for (int r = 0; r < compact.rowCount(); ++r) {
        for (int c = 0; c < 4; ++c) {
            const QTableWidgetItem* source = c < from.columnCount() ? from.item(kCompactRows[r], c) : nullptr;
            QTableWidgetItem* it = gridCell(compact, r, c);
            it->setText(source != nullptr ? source->text() : QString());
            it->setForeground(source != nullptr ? source->foreground() : QBrush());
        }
    }
}

}  // namespace torvel::charts
