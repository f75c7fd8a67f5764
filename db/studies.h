// Studies: rows of labdata, their curves and indicators.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVector>

#include <array>
#include <optional>

#include "core/indicators.h"

namespace torvel::db {

class Database;

// Which indicator fields a write rewrites: those that are set (the others keep
// their content), or all of them (one not set becomes empty).
enum class FieldWrite { SetOnly, All };

struct Study {
    qint64 ID = 0;  // saved position of the row
    qint64 NN = 0;  // patient
    QDateTime DATAI;
    std::optional<QByteArray> LABDATA;  // nothing: NULL; an empty curve is an empty blob
    std::optional<int> KP;
    IndicatorFields D{};  // D01..D20; nothing: NULL
};

struct StudyView {
    Study study;
    QString KPT;       // period text, empty when the period is unknown
    QString TIMEISSL;  // "70,0 мин"
};

class StudyRepository {
  public:
    explicit StudyRepository(const Database& db) : db_(db) {}

    // Studies of a patient in time order.
    [[nodiscard]] QVector<StudyView> listForPatient(qint64 NN) const;
    [[nodiscard]] int countAll() const;
    [[nodiscard]] int countForPatient(qint64 NN) const;
    [[nodiscard]] std::optional<Study> get(qint64 ID) const;
    [[nodiscard]] QVector<qint64> allIds() const;

    // A new study row with only NN, DATAI and KP set; returns its ID.
    qint64 create(qint64 NN, const QDateTime& DATAI, int KP) const;
    // A whole row (merge, import); returns its ID.
    qint64 insert(const Study& s) const;
    // The same in a transaction of its own: the row and its curve are stored together or not at all;
    // with `queueForLis` the study is queued for the LIS (see LisQueue) in the same transaction.
    qint64 insertWhole(const Study& s, bool queueForLis = false) const;
    // One stored point: the whole curve blob and the indicator fields that are
    // set (the others keep their content), committed at once.
    void storePoint(qint64 ID, const QByteArray& blob, const IndicatorFields& fields) const;
    // The study's last point, as storePoint, and with `queueForLis` its first version in
    // the LIS queue, both in one transaction: a finished study is queued or not finished.
    void finishStudy(qint64 ID, const QByteArray& blob, const IndicatorFields& fields,
                     bool queueForLis) const;
    // Rewrites the indicator fields that are set; the curve stays as it is.
    void writeIndicators(qint64 ID, const IndicatorFields& fields) const;
    // The same through a statement prepared once, for many rows; `which` as its name says.
    [[nodiscard]] static QSqlQuery prepareIndicatorWrite(const Database& db,
                                                         FieldWrite which = FieldWrite::SetOnly);
    static void writeIndicators(QSqlQuery& prepared, qint64 ID, const IndicatorFields& fields);
    void remove(qint64 ID) const;
    // The study's period (0..11: the rows of `period`); throws DbError for another value or no such study.
    // A change queues a correction for the LIS in the same transaction when the study was queued before.
    void setPeriod(qint64 ID, int KP) const;
    // The study's start time (administrator mode); throws DbError for an invalid time or no such study.
    // A change queues a correction for the LIS as setPeriod does.
    void setDate(qint64 ID, const QDateTime& DATAI) const;

    // Whether patient NN has a study identical to `s`: the same start time, period and curve
    // (two studies that start in the same second are different studies otherwise).
    [[nodiscard]] bool holdsSame(qint64 NN, const Study& s) const;

  private:
    // Sets one column of the study (or throws DbError with `what`); a change queues a LIS correction.
    void changeColumn(qint64 ID, const QString& column, const QVariant& value, const char* what) const;

    const Database& db_;
};

// The stored points of one running study: the statement is prepared once for
// the whole study, so each point costs one bound execution, committed (and
// synced) on return like any single statement outside a transaction.
class StudyPointWriter {
  public:
    StudyPointWriter(const Database& db, qint64 ID);
    // The whole curve and the indicator fields that are set (with FieldWrite::All
    // every field: the curve restarted); throws DbError.
    void store(const QByteArray& blob, const IndicatorFields& fields, FieldWrite which = FieldWrite::SetOnly);
    // The last point: as store, and with `queueForLis` the study's first version in the LIS
    // queue, both in one transaction (a crash leaves both or neither).
    void finish(const QByteArray& blob, const IndicatorFields& fields, bool queueForLis,
                FieldWrite which = FieldWrite::SetOnly);
    [[nodiscard]] qint64 id() const { return id_; }

  private:
    QSqlQuery& query(FieldWrite which);

    const Database& db_;
    std::optional<QSqlQuery> setOnly_;  // each prepared when first used
    std::optional<QSqlQuery> all_;
    qint64 id_;
};

}  // namespace torvel::db
