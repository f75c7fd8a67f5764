// The studies of the current patient with their indicators, shown with the
// names table's display formats, red outside the patient's norm interval, with
// the norm as the hint of each indicator cell.
#pragma once

#include <QAbstractTableModel>
#include <QHash>

#include <functional>
#include <optional>

#include "core/names_table.h"
#include "core/norm_rules.h"
#include "db/norms.h"
#include "db/studies.h"
#include "session/lis_sender.h"

namespace torvel::app {

class StudyListModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    // The LIS state comes after the indicators, so the stored widths keep their columns.
    enum Column { DATAI, TIMEISSL, KPT, FirstIndicator, LisState = FirstIndicator + kSlotCount, ColumnCount };
    using LisStateOf = std::function<session::LisStudyState(qint64 ID)>;

    StudyListModel(const db::Database& database, const NamesTable& names, QObject* parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    // The patient whose studies are listed (nothing: an empty list) and the norm row that judges them.
    void show(qint64 NN, const std::optional<db::NormRow>& norm);
    void reload();
    // A study was written: its row is read again in place (the list keeps its selection);
    // a new study of the listed patient joins the list.
    void refreshStudy(qint64 ID);
    // The date column is editable only in administrator mode.
    void setAdministrator(bool administrator) { administrator_ = administrator; }
    // Where each study's place in the LIS queue is read (nothing: the column stays empty).
    void setLisStates(LisStateOf stateOf);
    // The queue changed: the LIS column is read again.
    void refreshLisStates();
    // Decimal separator of every number shown.
    void setSeparator(char sep) { sep_ = sep; }

    [[nodiscard]] const db::StudyView* study(int row) const;
    [[nodiscard]] int rowOf(qint64 ID) const;
    [[nodiscard]] static int slotOf(int column) { return column - FirstIndicator + 1; }

  signals:
    // A write failed; the message is for the user.
    void writeFailed(const QString& message);
    // The list could not be read (a query, a lost connection); the message is for the user.
    void readFailed(const QString& message);

  private:
    [[nodiscard]] QVariant lisData(qint64 ID, int role) const;
    // The patient's studies; nothing (and readFailed) when they cannot be read.
    std::optional<QVector<db::StudyView>> readRows();

    const db::Database& database_;
    const NamesTable& names_;
    qint64 patient_ = 0;
    std::optional<db::NormRow> norm_;
    QVector<db::StudyView> rows_;
    bool administrator_ = false;
    char sep_ = ',';
    LisStateOf lisStateOf_;
    // Each study's state as last read: a paint asks for every role of every visible row, the queue
    // only changes on the sender's signal.
    mutable QHash<qint64, session::LisStudyState> lisStates_;
};

}  // namespace torvel::app
