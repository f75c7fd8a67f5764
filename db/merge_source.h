// A database whose patients and studies are merged into ours: a SQLite file of
// our schema or a Microsoft Access (Jet) file.
#pragma once

#include <QString>
#include <QVariant>
#include <QVector>

#include <functional>
#include <memory>
#include <optional>

#include "db/database.h"
#include "db/patients.h"
#include "db/studies.h"

namespace torvel::db {

struct SourcePatient {
    Patient patient;
    QVector<Study> studies;  // in the source's order; NN and ID are the source's
};

// The source is not a database of our kind, or broke while it was read.
class SourceStructureError : public DbError {
  public:
    explicit SourceStructureError(const QString& detail);
    [[nodiscard]] const QString& detail() const { return detail_; }

  private:
    QString detail_;
};

// A value of the source cannot be read (a date, SEX not 0/1, KP outside the
// periods, an indicator that is no number): the message names table, row and field.
class SourceValueError : public DbError {
  public:
    SourceValueError(const char* table, qint64 row, const QString& field, const QVariant& value);
};

// Readers of a source's values: a NULL stays nothing, anything unreadable throws SourceValueError.
struct SourceCell {
    const char* table;
    qint64 row;  // the source's own row number
    [[nodiscard]] QDateTime dateTime(const QString& field, const QVariant& v) const;
    [[nodiscard]] bool sex(const QVariant& v) const;
    [[nodiscard]] std::optional<int> period(const QVariant& v) const;
    // A number of the source; infinities, NaN and magnitudes from kIndicatorLimit on are refused.
    [[nodiscard]] std::optional<double> number(const QString& field, const QVariant& v) const;
    // `v` itself when it fits an indicator field, else refused.
    [[nodiscard]] double fitting(const QString& field, double v) const;
    [[noreturn]] void refuse(const QString& field, const QVariant& v) const;
};

class MergeSource {
  public:
    virtual ~MergeSource() = default;
    [[nodiscard]] virtual int patientCount() = 0;
    // Each patient in the source's order, with its studies in order.
    virtual void forEachPatient(const std::function<void(const SourcePatient&)>& visit) = 0;
};

// Opens and checks a source; throws SourceStructureError for anything that is
// not a readable database with the patients and labdata tables and columns.
[[nodiscard]] std::unique_ptr<MergeSource> openMergeSource(const QString& file);

std::unique_ptr<MergeSource> openSqliteSource(const QString& file);
std::unique_ptr<MergeSource> openMdbSource(const QString& file);

}  // namespace torvel::db
