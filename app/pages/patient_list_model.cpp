#include "app/pages/patient_list_model.h"

#include <QBrush>
#include <QColor>
#include <QFont>

#include "app/session_names.h"
#include "db/database.h"

namespace torvel::app {

namespace {

constexpr const char* kTitles[] = {
    "Фамилия",
    "Имя",
    "Отчество",
    "Пол",
    "Дата рождения",
    "Возраст",
    "История болезни",
    "Код осн. забол.",
    "Основное заболевание",
    "Код забол.",
    "Доп. заболевание",
    "Доп. информация",
};

constexpr std::pair<db::PatientOrder, int> kSortable[] = {
    {db::PatientOrder::F, PatientListModel::F},     {db::PatientOrder::I, PatientListModel::I},
    {db::PatientOrder::O, PatientListModel::O},     {db::PatientOrder::DATAR, PatientListModel::DATAR},
    {db::PatientOrder::NIB, PatientListModel::NIB}, {db::PatientOrder::ND1, PatientListModel::ND1},
    {db::PatientOrder::ND2, PatientListModel::ND2},
};

const QColor kBlue(0, 0, 255);
const QColor kRed(255, 0, 0);
const QColor kGreen(0, 128, 0);
const QColor kWhite(255, 255, 255);

bool hasInfo(const db::Patient& p) {
    return p.INF && !p.INF->trimmed().isEmpty();
}

}  // namespace

PatientListModel::PatientListModel(const db::Database& database, QObject* parent)
    : QAbstractTableModel(parent), database_(database) {
    count_ = readCount();
}

int PatientListModel::readCount() const {
    try {
        return db::PatientRepository(database_).count();
    } catch (const std::exception& e) {
        readFailure(e);
        return 0;
    }
}

void PatientListModel::readFailure(const std::exception& e) const {
    // Once until the next reload: a view asks cell by cell.
    if (!failed_) {
        failed_ = true;
        emit const_cast<PatientListModel*>(this)->readFailed(QString::fromUtf8(e.what()));
    }
}

int PatientListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count_;
}

int PatientListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

const db::PatientView* PatientListModel::find(int row) const {
    if (row < 0 || row >= count_) {
        return nullptr;
    }
    for (auto it = blocks_.begin(); it != blocks_.end(); ++it) {
        if (row >= it->first && row < it->first + it->second.size()) {
            blocks_.splice(blocks_.begin(), blocks_, it);
            return &blocks_.front().second[row - blocks_.front().first];
        }
    }
    const int first = row / kBlockRows * kBlockRows;
    QVector<db::PatientView> rows;
    try {
        rows = db::PatientRepository(database_).list(order_, kBlockRows, first, {}, decimalSeparator());
    } catch (const std::exception& e) {
        readFailure(e);
        return nullptr;
    }
    if (row - first >= rows.size()) {
        return nullptr;  // the table shrank under us; the next reload fixes the count
    }
    blocks_.emplace_front(first, std::move(rows));
    if (blocks_.size() > kBlocksKept) {
        blocks_.pop_back();
    }
    return &blocks_.front().second[row - first];
}

std::optional<db::PatientView> PatientListModel::row(int row) const {
    const db::PatientView* v = find(row);
    return v != nullptr ? std::optional<db::PatientView>(*v) : std::nullopt;
}

int PatientListModel::rowOf(qint64 NN) const {
    try {
        return db::PatientRepository(database_).positionOf(NN, order_);
    } catch (const std::exception& e) {
        readFailure(e);
        return -1;
    }
}

QVariant PatientListModel::data(const QModelIndex& index, int role) const {
    const db::PatientView* v = index.isValid() ? find(index.row()) : nullptr;
    if (v == nullptr) {
        return {};
    }
    const db::Patient& p = v->patient;
    const int c = index.column();
    if (role == Qt::DisplayRole) {
        switch (c) {
            case F:
                return p.F;
            case I:
                return p.I;
            case O:
                return p.O;
            case SEX:
                return p.SEX ? QStringLiteral("муж.") : QStringLiteral("жен.");
            case DATAR:
                return p.DATAR.isValid() ? p.DATAR.date().toString(QStringLiteral("dd.MM.yyyy")) : QString();
            default:
                break;
        }
    }
    if (role == Qt::EditRole && c == DATAR) {
        return p.DATAR.isValid() ? p.DATAR.date() : QDate(1990, 1, 1);
    }
    if (role == Qt::DisplayRole) {
        switch (c) {
            case Age:
                return v->Age;
            case NIB:
                return p.NIB;
            case ND1:
                return p.ND1;
            case ND1T:
                return v->ND1T;
            case ND2:
                return p.ND2;
            case ND2T:
                return v->ND2T;
            case INF:
                return hasInfo(p) ? QStringLiteral("Есть данные") : QString();
            default:
                return {};
        }
    }
    if (role == Qt::ForegroundRole) {
        if (c == SEX) {
            return QBrush(p.SEX ? kBlue : kRed);
        }
        if (c == INF && hasInfo(p)) {
            return QBrush(kWhite);
        }
    }
    if (role == Qt::BackgroundRole && (c == SEX || c == INF)) {
        return QBrush(c == INF && hasInfo(p) ? kGreen : kWhite);
    }
    if (role == Qt::ToolTipRole && (c == ND1T || c == ND2T)) {
        const QString& t = c == ND1T ? v->ND1T : v->ND2T;
        return t.isEmpty() ? QVariant() : QVariant(t);
    }
    return {};
}

QVariant PatientListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    const bool sorted = section == columnOf(order_);
    if (role == Qt::DisplayRole) {
        return QString::fromUtf8(kTitles[section]) + (sorted ? QStringLiteral(" ^") : QString());
    }
    if (role == Qt::FontRole && sorted) {
        QFont bold;
        bold.setBold(true);
        return bold;
    }
    return {};
}

Qt::ItemFlags PatientListModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    return index.column() == DATAR ? f | Qt::ItemIsEditable : f;
}

bool PatientListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    const auto v = row(index.row());
    if (!v || role != Qt::EditRole || index.column() != DATAR) {
        return false;
    }
    db::Patient p = v->patient;
    p.DATAR = QDateTime(value.toDate(), QTime(0, 0), Qt::UTC);
    try {
        db::PatientRepository(database_).update(p);
    } catch (const std::exception& e) {
        emit writeFailed(QString::fromUtf8(e.what()));
        return false;
    }
    emit edited(p.NN);
    return true;
}

void PatientListModel::setOrder(db::PatientOrder order) {
    order_ = order;
    reload();
    emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
}

void PatientListModel::reload() {
    beginResetModel();
    blocks_.clear();
    failed_ = false;
    count_ = readCount();
    endResetModel();
}

int PatientListModel::columnOf(db::PatientOrder order) {
    for (const auto& [o, column] : kSortable) {
        if (o == order) {
            return column;
        }
    }
    return F;
}

std::optional<db::PatientOrder> PatientListModel::orderOf(int column) {
    for (const auto& [o, c] : kSortable) {
        if (c == column) {
            return o;
        }
    }
    return std::nullopt;
}

}  // namespace torvel::app
