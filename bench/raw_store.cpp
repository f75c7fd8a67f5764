/*
 * Measures what storing one point of a study costs through the data layer, against a floor made of
 * a single prepared SQLite UPDATE. `RawStore::updateSql` builds the same rewrite that the data
 * layer runs. `RawSqlite` prepares it once and binds and steps it for each point.
 * `measureStoredPoints` grows one curve point by point, stores each prefix both ways with separate
 * timings, and reports the percentiles and their ratio.
 */
#include "bench/raw_store.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <stdexcept>
#include <vector>

#include "bench/generated_db.h"
#include "db/studies.h"

namespace torvel::bench {

namespace {

// Returns the bare mark, such as "?", or the mark followed by its position, such as "$3".
std::string param(const char* mark, bool numbered, int n) {
    return numbered ? mark + std::to_string(n) : std::string(mark);
}

}  // namespace

// Parameter 1 is the curve, parameters 2 to kSlotCount + 1 are the slots and the last one is the
// row ID. A slot column is "D" plus its number, zero-padded below 10, as in "D03 = COALESCE(?,
// D03)". A NULL bound there leaves the stored value as it was.
std::string RawStore::updateSql(const char* mark, bool numbered) {
    std::string sql = "UPDATE labdata SET LABDATA = " + param(mark, numbered, 1);
    for (int k = 1; k <= kSlotCount; ++k) {
        const std::string column = (k < 10 ? "D0" : "D") + std::to_string(k);
        sql += ", " + column + " = COALESCE(" + param(mark, numbered, k + 1) + ", " + column + ")";
    }
    return sql + " WHERE ID = " + param(mark, numbered, kSlotCount + 2);
}

RawSqlite::RawSqlite(const QString& file) {
    if (sqlite3_open(file.toUtf8().constData(), &db_) != SQLITE_OK) {
        throw std::runtime_error("sqlite3_open");
    }
    for (const char* pragma :
         {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL", "PRAGMA busy_timeout=5000"}) {
        sqlite3_exec(db_, pragma, nullptr, nullptr, nullptr);
    }
    if (sqlite3_prepare_v2(db_, updateSql("?", false).c_str(), -1, &stmt_, nullptr) != SQLITE_OK) {
        throw std::runtime_error(sqlite3_errmsg(db_));
    }
}

RawSqlite::~RawSqlite() {
    sqlite3_finalize(stmt_);
    sqlite3_close(db_);
}

void RawSqlite::store(qint64 id, const QByteArray& blob, const IndicatorFields& fields) {
    // `SQLITE_STATIC` means the blob's bytes are not copied. This works because the step below
    // runs before `blob` goes out of scope.
    sqlite3_bind_blob(stmt_, 1, blob.constData(), static_cast<int>(blob.size()), SQLITE_STATIC);
    for (int k = 0; k < kSlotCount; ++k) {
        const auto& f = fields[static_cast<std::size_t>(k)];
        if (f) {
            // A slot with a value binds it. An empty slot binds NULL, which the COALESCE in the
            // statement turns into "keep the old value".
            sqlite3_bind_double(stmt_, k + 2, *f);
        } else {
            sqlite3_bind_null(stmt_, k + 2);
        }
    }
    sqlite3_bind_int64(stmt_, kSlotCount + 2, id);
    // No explicit transaction is open, so each step commits on its own before returning.
    if (sqlite3_step(stmt_) != SQLITE_DONE) {
        throw std::runtime_error(sqlite3_errmsg(db_));
    }
    // The reset lets the next call step the same statement again. Every parameter is rebound on
    // each call, so no bindings from an earlier call are left behind.
    sqlite3_reset(stmt_);
}

namespace {

double percentile(std::vector<double> v, int p) {
    std::sort(v.begin(), v.end());
    // Takes the element at index size·p/100 of the sorted copy. With 900 values, p50 gives index
    // 450 and p99 gives index 891.
    return v[v.size() * static_cast<std::size_t>(p) / 100];
}

}  // namespace

void measureStoredPoints(benchmark::State& state, db::Database& db, RawStore& raw) {
    const db::StudyRepository studies(db);
    std::mt19937 rng(5);
    std::vector<double> ours;
    std::vector<double> floor;
    const auto ms = [](auto since) {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
    };
    for (auto _ : state) {
        // Each iteration makes two studies for patient 1. The writer owns one of them and the raw
        // path rewrites the other, so neither path touches the other's row.
        db::StudyPointWriter writer(db, studies.create(1, db::nowLocal(), 0));
        const qint64 rawId = studies.create(1, db::nowLocal(), 0);
        const QByteArray curve = makeCurve(rng, 900);
        for (int n = 1; n <= 900; ++n) {
            // Point n stores the first n samples (2·n bytes), the way a running study grows. The
            // indicators are computed outside both timed spans.
            const QByteArray blob = curve.left(2 * n);
            const auto fields = indicatorsOf(blob);
            // The raw store and the data-layer store run one after the other on each point, so
            // both are timed under the same conditions. The counters below pool all iterations.
            auto start = std::chrono::steady_clock::now();
            raw.store(rawId, blob, fields);
            floor.push_back(ms(start));
            start = std::chrono::steady_clock::now();
            writer.store(blob, fields);
            ours.push_back(ms(start));
        }
    }
    state.counters["p50_ms"] = percentile(ours, 50);
    state.counters["p99_ms"] = percentile(ours, 99);
    state.counters["max_ms"] = *std::max_element(ours.begin(), ours.end());
    state.counters["raw_p50_ms"] = percentile(floor, 50);
    state.counters["raw_p99_ms"] = percentile(floor, 99);
    state.counters["ratio_p50"] = percentile(ours, 50) / percentile(floor, 50);
    state.counters["ratio_p99"] = percentile(ours, 99) / percentile(floor, 99);
}

}  // namespace torvel::bench
