// The floor a stored point is measured against: the same rewrite of the same
// row, one prepared statement, committed on return, through the engine's own C
// API, without the data layer in between.
#pragma once

#include <QByteArray>
#include <QString>

#include <benchmark/benchmark.h>

#include <string>

#include "core/indicators.h"

struct sqlite3;
struct sqlite3_stmt;

namespace torvel::db {
class Database;
}

namespace torvel::bench {

class RawStore {
  public:
    RawStore() = default;
    virtual ~RawStore() = default;
    RawStore(const RawStore&) = delete;
    RawStore& operator=(const RawStore&) = delete;
    virtual void store(qint64 id, const QByteArray& blob, const IndicatorFields& fields) = 0;

  protected:
    // The data layer's rewrite of a stored point: the curve, and each indicator where it has one.
    // `mark` is the placeholder; `numbered` appends its position ($1, $2, ...).
    static std::string updateSql(const char* mark, bool numbered);
};

// With the pragmas the program's own connection runs with.
class RawSqlite final : public RawStore {
  public:
    explicit RawSqlite(const QString& file);
    ~RawSqlite() override;
    RawSqlite(const RawSqlite&) = delete;
    RawSqlite& operator=(const RawSqlite&) = delete;
    void store(qint64 id, const QByteArray& blob, const IndicatorFields& fields) override;

  private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
};

// A 90-minute study stored point by point through the data layer and, point by
// point interleaved, through `raw` into a row of its own; the percentiles of
// both and their ratio go into the benchmark's counters.
void measureStoredPoints(benchmark::State& state, db::Database& db, RawStore& raw);

}  // namespace torvel::bench
