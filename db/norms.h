// Norm rows: one per age group and sex.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QVector>

#include <array>
#include <optional>

namespace torvel::db {

class Database;

struct NormRow {
    qint64 rowId = 0;
    int AGE = 0;
    bool SEX = false;
    std::optional<QByteArray> LABDATANORM;
    std::array<double, 20> min{}, max{}, norm{};  // NULL reads as 0
};

struct Patient;

class NormRepository {
  public:
    explicit NormRepository(const Database& db) : db_(db) {}

    [[nodiscard]] QVector<NormRow> all() const;
    [[nodiscard]] int count() const;
    // The first row with this AGE and SEX; when none matches, the last row;
    // nothing only for an empty table.
    [[nodiscard]] std::optional<NormRow> find(int age, bool sex) const;
    // Writes the bounds, norms and curve of a row. Throws DbError unless
    // min < norm < max for every indicator.
    void update(const NormRow& row) const;
    // The row of a patient's age group (on `now`) and sex; a patient without a
    // birth date counts as born on day zero (the oldest group).
    [[nodiscard]] std::optional<NormRow> forPatient(const Patient& patient, const QDateTime& now) const;

  private:
    const Database& db_;
};

}  // namespace torvel::db
