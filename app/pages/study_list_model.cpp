#include "app/pages/study_list_model.h"

#include <algorithm>

#include <QBrush>
#include <QColor>

#include "db/database.h"
#include "session/lis_texts.h"

namespace torvel::app {

namespace {

constexpr const char* kTitles[] = {"Дата исследования", "Длительность", "Период исследования"};
constexpr const char* kLisTitle = "ЛИС";
const QString kDateFormat = QStringLiteral("dd.MM.yyyy HH:mm:ss");

}  // namespace

StudyListModel::StudyListModel(const db::Database& database, const NamesTable& names, QObject* parent)
    : QAbstractTableModel(parent), database_(database), names_(names) {}

int StudyListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int StudyListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

const db::StudyView* StudyListModel::study(int row) const {
    return row >= 0 && row < rows_.size() ? &rows_[row] : nullptr;
}

int StudyListModel::rowOf(qint64 ID) const {
    for (int r = 0; r < rows_.size(); ++r) {
        if (rows_[r].study.ID == ID) {
            return r;
        }
    }
    return -1;
}

QVariant StudyListModel::data(const QModelIndex& index, int role) const {
    const db::StudyView* v = index.isValid() ? study(index.row()) : nullptr;
    if (v == nullptr) {
        return {};
    }
    const int c = index.column();
    if (c == LisState) {
        return lisData(v->study.ID, role);
    }
    if (c < FirstIndicator) {
        if (role == Qt::DisplayRole) {
            return c == DATAI ? v->study.DATAI.toString(kDateFormat) : c == TIMEISSL ? v->TIMEISSL : v->KPT;
        }
        if (role == Qt::EditRole) {
            return c == DATAI ? QVariant(v->study.DATAI)
                   : c == KPT ? QVariant(v->study.KP.value_or(-1))
                              : QVariant();
        }
        return {};
    }
    const int slot = slotOf(c);
    const auto& value = v->study.D[static_cast<std::size_t>(slot - 1)];
    switch (role) {
        case Qt::DisplayRole:
            return value ? QString::fromStdString(formatWithPattern(*value, names_.row(slot).format, sep_))
                         : QString();
        case Qt::ForegroundRole:
            if (value && norm_) {
                const auto k = static_cast<std::size_t>(slot - 1);
                if (outOfNorm(*value, norm_->min[k], norm_->max[k])) {
                    return QBrush(QColor(255, 0, 0));
                }
            }
            return {};
        case Qt::ToolTipRole:
            if (norm_) {
                const auto k = static_cast<std::size_t>(slot - 1);
                return QString::fromStdString(
                    normHintText(norm_->norm[k], norm_->min[k], norm_->max[k], sep_));
            }
            return {};
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        default:
            return {};
    }
}

QVariant StudyListModel::lisData(qint64 ID, int role) const {
    auto cached = lisStates_.constFind(ID);
    if (cached == lisStates_.constEnd()) {
        cached = lisStates_.insert(ID, lisStateOf_ ? lisStateOf_(ID) : session::LisStudyState::None);
    }
    const session::LisStudyState state = *cached;
    if (role == Qt::DisplayRole) {
        switch (state) {
            case session::LisStudyState::Waiting:
                return QString::fromUtf8(session::lis_texts::kStateWaiting);
            case session::LisStudyState::Sent:
                return QString::fromUtf8(session::lis_texts::kStateSent);
            case session::LisStudyState::Failed:
                return QString::fromUtf8(session::lis_texts::kStateFailed);
            case session::LisStudyState::None:
                return QString();
        }
    }
    if (role == Qt::ForegroundRole && state == session::LisStudyState::Failed) {
        return QBrush(QColor(255, 0, 0));
    }
    return {};
}

void StudyListModel::setLisStates(LisStateOf stateOf) {
    lisStateOf_ = std::move(stateOf);
    refreshLisStates();
}

void StudyListModel::refreshLisStates() {
    lisStates_.clear();
    if (!rows_.isEmpty()) {
        emit dataChanged(index(0, LisState), index(rowCount() - 1, LisState));
    }
}

QVariant StudyListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColumnCount) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    if (section < FirstIndicator) {
        return QString::fromUtf8(kTitles[section]);
    }
    if (section == LisState) {
        return QString::fromUtf8(kLisTitle);
    }
    return QString::fromStdString(names_.row(slotOf(section)).designation);
}

Qt::ItemFlags StudyListModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // The period can be changed in either mode, the date only by an administrator.
    if (index.column() == KPT || (index.column() == DATAI && administrator_)) {
        f |= Qt::ItemIsEditable;
    }
    return f;
}

bool StudyListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    const db::StudyView* v = study(index.row());
    if (v == nullptr || role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable)) {
        return false;
    }
    const db::StudyRepository studies(database_);
    try {
        if (index.column() == KPT) {
            studies.setPeriod(v->study.ID, value.toInt());
        } else {
            studies.setDate(v->study.ID, value.toDateTime());
        }
    } catch (const std::exception& e) {
        emit writeFailed(QString::fromUtf8(e.what()));
        return false;
    }
    // Read again once the editor has handed over its value (the order may change with the date).
    QMetaObject::invokeMethod(this, &StudyListModel::reload, Qt::QueuedConnection);
    return true;
}

void StudyListModel::show(qint64 NN, const std::optional<db::NormRow>& norm) {
    patient_ = NN;
    norm_ = norm;
    reload();
}

std::optional<QVector<db::StudyView>> StudyListModel::readRows() {
    try {
        return patient_ != 0 ? db::StudyRepository(database_).listForPatient(patient_)
                             : QVector<db::StudyView>();
    } catch (const std::exception& e) {
        emit readFailed(QString::fromUtf8(e.what()));
        return std::nullopt;
    }
}

void StudyListModel::reload() {
    auto rows = readRows();
    beginResetModel();
    lisStates_.clear();
    rows_ = rows ? std::move(*rows) : QVector<db::StudyView>();
    endResetModel();
}

void StudyListModel::refreshStudy(qint64 ID) {
    if (patient_ == 0) {
        return;
    }
    auto read = readRows();
    if (!read) {
        return;  // the list stays as it was shown
    }
    auto fresh = std::move(*read);
    const bool sameRows = fresh.size() == rows_.size() &&
                          std::equal(fresh.begin(), fresh.end(), rows_.begin(),
                                     [](const auto& a, const auto& b) { return a.study.ID == b.study.ID; });
    if (!sameRows) {
        if (rowOf(ID) >= 0 ||
            std::any_of(fresh.begin(), fresh.end(), [ID](const auto& v) { return v.study.ID == ID; })) {
            beginResetModel();
            rows_ = std::move(fresh);
            endResetModel();
        }
        return;
    }
    rows_ = std::move(fresh);
    const int row = rowOf(ID);
    if (row >= 0) {
        emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
    }
}

}  // namespace torvel::app
