// The patient list over the whole registry without loading it: the row count
// comes from the database, rows are read in blocks when a view asks for them,
// so a list of 100 000 patients opens, sorts and jumps to its end at once.
#pragma once

#include <QAbstractTableModel>

#include <exception>
#include <list>
#include <optional>
#include <utility>
#include <vector>

#include "db/patients.h"

namespace torvel::db {
class Database;
}

namespace torvel::app {

class PatientListModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    enum Column { F, I, O, SEX, DATAR, Age, NIB, ND1, ND1T, ND2, ND2T, INF, ColumnCount };

    explicit PatientListModel(const db::Database& database, QObject* parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // The birth date is edited in the list itself ("Редактировать запись").
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    [[nodiscard]] db::PatientOrder order() const { return order_; }
    // Sorts by one of the seven sortable columns and reads the list again.
    void setOrder(db::PatientOrder order);
    // Reads the list again (after an edit, a merge, an import).
    void reload();

    // The patient of a row; nothing outside the list.
    [[nodiscard]] std::optional<db::PatientView> row(int row) const;
    // The row of a patient in the current order; -1 when it is not in the list.
    [[nodiscard]] int rowOf(qint64 NN) const;

    // The column of a sortable order, and the order of a column (nothing for the others).
    [[nodiscard]] static int columnOf(db::PatientOrder order);
    [[nodiscard]] static std::optional<db::PatientOrder> orderOf(int column);

  signals:
    // A patient was changed in the list (the page reads it again and keeps it current).
    void edited(qint64 NN);
    void writeFailed(const QString& message);
    // The list could not be read (a query, a lost connection): shown once until the next reload.
    void readFailed(const QString& message);

  private:
    static constexpr int kBlockRows = 256;
    static constexpr std::size_t kBlocksKept = 8;
    using Block = std::pair<int, QVector<db::PatientView>>;  // first row, rows

    const db::PatientView* find(int row) const;
    [[nodiscard]] int readCount() const;
    void readFailure(const std::exception& e) const;

    const db::Database& database_;
    db::PatientOrder order_ = db::PatientOrder::F;
    int count_ = 0;
    mutable std::list<Block> blocks_;  // most recently used first
    mutable bool failed_ = false;
};

}  // namespace torvel::app
