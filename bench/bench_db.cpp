// Database figures on a generated database of many patients and studies.
//
// The database is generated once per run into a temporary folder (sizes from
// TORVEL_BENCH_PATIENTS and TORVEL_BENCH_STUDIES, default 100 000 and 1 000 000;
// each study 700..900 samples with its indicators).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <random>
#include <stdexcept>

#include "bench/generated_db.h"
#include "core/indicators.h"
#include "core/study_record.h"
#include "db/backup.h"
#include "db/database.h"
#include "db/merge.h"
#include "db/patients.h"
#include "db/recalc.h"
#include "db/schema.h"
#include "db/studies.h"

namespace {

using namespace torvel;
using namespace torvel::db;

using namespace torvel::bench;

struct Fixture {
    QTemporaryDir dir;
    QString file;
    std::unique_ptr<Database> db;
    long patients = 0;
    long studies = 0;
};

Fixture& fixture() {
    static Fixture f = [] {
        Fixture x;
        x.patients = envCount("TORVEL_BENCH_PATIENTS", 100000);
        x.studies = envCount("TORVEL_BENCH_STUDIES", 1000000);
        x.file = x.dir.filePath(QStringLiteral("Torvel_Base.db"));
        QElapsedTimer t;
        t.start();
        {
            const auto db = Database::open(x.file);
            generate(*db, x.patients, x.studies, kTargetSeed);
        }
        x.db = Database::open(x.file);
        std::cerr << "generated " << x.patients << " patients, " << x.studies << " studies in "
                  << static_cast<double>(t.elapsed()) / 1000.0 << " s; file "
                  << static_cast<double>(QFileInfo(x.file).size()) / (1024.0 * 1024.0) << " MiB\n";
        return x;
    }();
    return f;
}

void BM_Open(benchmark::State& state) {
    auto& f = fixture();
    for (auto _ : state) {
        benchmark::DoNotOptimize(Database::open(f.file, Database::Mode::OpenExisting));
    }
}
BENCHMARK(BM_Open)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_PatientFirstPage(benchmark::State& state) {
    auto& f = fixture();
    const PatientRepository patients(*f.db);
    const auto order = static_cast<PatientOrder>(state.range(0));
    state.SetLabel(patientOrderColumn(order).toStdString());
    for (auto _ : state) {
        benchmark::DoNotOptimize(patients.list(order, 100));
        benchmark::DoNotOptimize(patients.count());
    }
}
BENCHMARK(BM_PatientFirstPage)->DenseRange(0, 6)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_StudiesOfOnePatient(benchmark::State& state) {
    auto& f = fixture();
    const StudyRepository studies(*f.db);
    std::mt19937 rng(3);
    for (auto _ : state) {
        benchmark::DoNotOptimize(studies.listForPatient(1 + static_cast<qint64>(rng() % f.patients)));
    }
}
BENCHMARK(BM_StudiesOfOnePatient)->Unit(benchmark::kMillisecond)->Iterations(200);

// The same 90-minute study stored point by point through the data layer and, in
// the same run and interleaved point by point, through SQLite's C API with one
// prepared statement (the floor: what SQLite itself costs for one committed,
// synced rewrite of the row). Each rewrite is one committed transaction.
class RawSqlite {
  public:
    explicit RawSqlite(const QString& file) {
        if (sqlite3_open(file.toUtf8().constData(), &db_) != SQLITE_OK) {
            throw std::runtime_error("sqlite3_open");
        }
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=FULL");
        exec("PRAGMA busy_timeout=5000");
        QString sql = QStringLiteral("UPDATE labdata SET LABDATA = ?");
        for (int k = 1; k <= kSlotCount; ++k) {
            sql += QStringLiteral(", D%1 = COALESCE(?, D%1)").arg(k, 2, 10, QLatin1Char('0'));
        }
        sql += QStringLiteral(" WHERE ID = ?");
        if (sqlite3_prepare_v2(db_, sql.toUtf8().constData(), -1, &stmt_, nullptr) != SQLITE_OK) {
            throw std::runtime_error(sqlite3_errmsg(db_));
        }
    }
    ~RawSqlite() {
        sqlite3_finalize(stmt_);
        sqlite3_close(db_);
    }
    RawSqlite(const RawSqlite&) = delete;
    RawSqlite& operator=(const RawSqlite&) = delete;

    void store(qint64 id, const QByteArray& blob, const IndicatorFields& fields) {
        sqlite3_bind_blob(stmt_, 1, blob.constData(), static_cast<int>(blob.size()), SQLITE_STATIC);
        for (int k = 0; k < kSlotCount; ++k) {
            const auto& f = fields[static_cast<std::size_t>(k)];
            if (f) {
                sqlite3_bind_double(stmt_, k + 2, *f);
            } else {
                sqlite3_bind_null(stmt_, k + 2);
            }
        }
        sqlite3_bind_int64(stmt_, kSlotCount + 2, id);
        if (sqlite3_step(stmt_) != SQLITE_DONE) {
            throw std::runtime_error(sqlite3_errmsg(db_));
        }
        sqlite3_reset(stmt_);
    }

  private:
    void exec(const char* sql) { sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }
    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
};

double percentile(std::vector<double> v, int p) {
    std::sort(v.begin(), v.end());
    return v[v.size() * static_cast<std::size_t>(p) / 100];
}

void BM_StorePointRewrite(benchmark::State& state) {
    auto& f = fixture();
    const StudyRepository studies(*f.db);
    RawSqlite raw(f.file);
    std::mt19937 rng(5);
    std::vector<double> ours;
    std::vector<double> floor;
    const auto ms = [](auto since) {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
    };
    for (auto _ : state) {
        StudyPointWriter writer(*f.db, studies.create(1, nowLocal(), 0));
        const qint64 rawId = studies.create(1, nowLocal(), 0);
        const QByteArray curve = makeCurve(rng, 900);
        for (int n = 1; n <= 900; ++n) {
            const QByteArray blob = curve.left(2 * n);
            const auto fields = indicatorsOf(blob);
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
BENCHMARK(BM_StorePointRewrite)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_LoginCopy(benchmark::State& state) {
    auto& f = fixture();
    for (auto _ : state) {
        loginCopy(*f.db);
    }
    state.counters["copy_MiB"] =
        static_cast<double>(QFileInfo(backupFileOf(*f.db)).size()) / (1024.0 * 1024.0);
    QFile::remove(backupFileOf(*f.db));
}
BENCHMARK(BM_LoginCopy)->Unit(benchmark::kMillisecond)->Iterations(1);

void recalcAll(benchmark::State& state, const IndicatorSettings& settings) {
    auto& f = fixture();
    RecalcResult r;
    QElapsedTimer t;
    for (auto _ : state) {
        t.start();
        r = recalcStudies(*f.db, settings);
    }
    state.counters["studies"] = r.recalculated;
    state.counters["studies_per_s"] = r.recalculated / (static_cast<double>(t.elapsed()) / 1000.0);
}

// Same settings as stored: every row is computed, none needs rewriting.
void BM_RecalcAllUnchanged(benchmark::State& state) {
    recalcAll(state, IndicatorSettings{});
}
BENCHMARK(BM_RecalcAllUnchanged)->Unit(benchmark::kMillisecond)->Iterations(1);

// Another A2 step: nearly every row gets new values.
void BM_RecalcAllChanged(benchmark::State& state) {
    IndicatorSettings s;
    s.a2Step = 120;
    recalcAll(state, s);
}
BENCHMARK(BM_RecalcAllChanged)->Unit(benchmark::kMillisecond)->Iterations(1);

// Last: it adds rows. A tenth of the source patients repeat patients of the target.
void BM_Merge(benchmark::State& state) {
    auto& f = fixture();
    const long patients = envCount("TORVEL_BENCH_MERGE_PATIENTS", 10000);
    const long studies = envCount("TORVEL_BENCH_MERGE_STUDIES", 100000);
    const QString source = f.dir.filePath(QStringLiteral("source.db"));
    {
        const auto src = Database::open(source);
        generate(*src, patients, studies, 7, kTargetSeed);
    }
    MergeCounts c;
    for (auto _ : state) {
        c = mergeDatabase(*f.db, source);
    }
    state.counters["added_patients"] = c.addedPatients;
    state.counters["same_patients"] = c.samePatients;
    state.counters["added_studies"] = c.addedStudies;
    state.counters["same_studies"] = c.sameStudies;
}
BENCHMARK(BM_Merge)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
