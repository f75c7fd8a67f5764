// The data layer on both back-ends, side by side: the embedded SQLite file
// (argument 0) and a PostgreSQL server (argument 1), each holding the same
// generated patients. The server is the one TORVEL_TEST_PG names;
// scripts/bench-server.sh starts a throw-away cluster with the server's own
// default durability and runs this against it.
//
// Sizes: TORVEL_BENCH_PATIENTS (default 100 000) patients with
// TORVEL_BENCH_BACKEND_STUDIES (default 20 000) studies in each target; the
// merge brings TORVEL_BENCH_MERGE_STUDIES (default 100 000) studies of
// TORVEL_BENCH_MERGE_PATIENTS (default 10 000) patients from a SQLite file.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <libpq-fe.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <iostream>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/generated_db.h"
#include "bench/raw_store.h"
#include "core/study_record.h"
#include "db/merge.h"
#include "db/patients.h"
#include "db/schema.h"
#include "db/studies.h"
#include "tests/support/pg_server.h"

namespace {

using namespace torvel;
using namespace torvel::db;
using namespace torvel::bench;

enum Backend : int { kSqlite = 0, kPostgres = 1 };
const char* const kBackendNames[] = {"sqlite", "postgres"};

struct Target {
    std::unique_ptr<torvel::testing::ServerDatabase> server;
    DatabaseAddress address;
    std::unique_ptr<Database> db;
};

QTemporaryDir& scratch() {
    static QTemporaryDir dir;
    return dir;
}

// Released before the application object goes, whose connections they use.
std::array<std::unique_ptr<Target>, 2>& targets() {
    static std::array<std::unique_ptr<Target>, 2> all;
    return all;
}

// Built on first use, kept for the run; nullptr when the back-end is not at hand.
Target* target(int backend) {
    static std::array<bool, 2> tried{};
    auto& t = targets()[static_cast<std::size_t>(backend)];
    if (tried[static_cast<std::size_t>(backend)]) {
        return t.get();
    }
    tried[static_cast<std::size_t>(backend)] = true;
    auto x = std::make_unique<Target>();
    if (backend == kPostgres) {
        if (!torvel::testing::testServerUrl()) {
            return nullptr;
        }
        x->server = std::make_unique<torvel::testing::ServerDatabase>();
        x->address = x->server->address();
    } else {
        x->address = DatabaseAddress::sqlite(scratch().filePath(QStringLiteral("Torvel_Base.db")));
    }
    const long patients = envCount("TORVEL_BENCH_PATIENTS", 100000);
    const long studies = envCount("TORVEL_BENCH_BACKEND_STUDIES", 20000);
    QElapsedTimer timer;
    timer.start();
    x->db = Database::open(x->address);
    generate(*x->db, patients, studies, kTargetSeed);
    std::cerr << kBackendNames[backend] << ": " << patients << " patients, " << studies
              << " studies generated in " << static_cast<double>(timer.elapsed()) / 1000.0 << " s\n";
    if (backend == kPostgres) {
        // What autovacuum does on a database in daily use shortly after a bulk load: statistics
        // for the planner, the visibility map for index-only counts.
        x->db->exec(QStringLiteral("VACUUM ANALYZE"));
    }
    t = std::move(x);
    return t.get();
}

Target* targetOrSkip(benchmark::State& state) {
    const auto backend = static_cast<int>(state.range(0));
    Target* t = target(backend);
    if (t == nullptr) {
        state.SkipWithError("TORVEL_TEST_PG is not set: scripts/bench-server.sh starts a server");
    }
    state.SetLabel(kBackendNames[backend]);
    return t;
}

void BM_PatientFirstPage(benchmark::State& state) {
    Target* t = targetOrSkip(state);
    if (t == nullptr) {
        return;
    }
    const PatientRepository patients(*t->db);
    const auto order = static_cast<PatientOrder>(state.range(1));
    state.SetLabel(std::string(kBackendNames[state.range(0)]) + " " +
                   patientOrderColumn(order).toStdString());
    for (auto _ : state) {
        benchmark::DoNotOptimize(patients.list(order, 100));
        benchmark::DoNotOptimize(patients.count());
    }
}
BENCHMARK(BM_PatientFirstPage)
    ->ArgsProduct({{kSqlite, kPostgres}, benchmark::CreateDenseRange(0, 6, 1)})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

// The server's floor: libpq with a prepared statement, the curve sent as binary.
class RawPostgres final : public RawStore {
  public:
    explicit RawPostgres(const DatabaseAddress& a) {
        const std::string info = QStringLiteral("host=%1 port=%2 dbname=%3 user=%4")
                                     .arg(a.host)
                                     .arg(a.port)
                                     .arg(a.dbname, a.user)
                                     .toStdString();
        conn_ = PQconnectdb(info.c_str());
        if (PQstatus(conn_) != CONNECTION_OK) {
            throw std::runtime_error(PQerrorMessage(conn_));
        }
        check(PQprepare(conn_, "store", updateSql("$", true).c_str(), kSlotCount + 2, nullptr),
              PGRES_COMMAND_OK);
    }
    ~RawPostgres() override { PQfinish(conn_); }
    RawPostgres(const RawPostgres&) = delete;
    RawPostgres& operator=(const RawPostgres&) = delete;

    void store(qint64 id, const QByteArray& blob, const IndicatorFields& fields) override {
        constexpr int n = kSlotCount + 2;
        std::array<std::string, n> text;
        std::array<const char*, n> values{};
        std::array<int, n> lengths{};
        std::array<int, n> formats{};
        values[0] = blob.constData();  // the curve goes as it is, the numbers as text
        lengths[0] = static_cast<int>(blob.size());
        formats[0] = 1;
        for (int k = 0; k < kSlotCount; ++k) {
            const auto& f = fields[static_cast<std::size_t>(k)];
            if (f) {
                text[static_cast<std::size_t>(k + 1)] = QByteArray::number(*f, 'g', 17).toStdString();
                values[static_cast<std::size_t>(k + 1)] = text[static_cast<std::size_t>(k + 1)].c_str();
            }
        }
        text[n - 1] = std::to_string(id);
        values[n - 1] = text[n - 1].c_str();
        check(PQexecPrepared(conn_, "store", n, values.data(), lengths.data(), formats.data(), 0),
              PGRES_COMMAND_OK);
    }

  private:
    void check(PGresult* r, ExecStatusType expected) const {
        const bool ok = PQresultStatus(r) == expected;
        PQclear(r);
        if (!ok) {
            throw std::runtime_error(PQerrorMessage(conn_));
        }
    }
    PGconn* conn_ = nullptr;
};

// A 90-minute study stored point by point through the data layer and, point
// by point interleaved, through the raw API into a row of its own.
void BM_StorePoint(benchmark::State& state) {
    Target* t = targetOrSkip(state);
    if (t == nullptr) {
        return;
    }
    std::unique_ptr<RawStore> raw;
    if (state.range(0) == kPostgres) {
        raw = std::make_unique<RawPostgres>(t->address);
    } else {
        raw = std::make_unique<RawSqlite>(t->address.file);
    }
    measureStoredPoints(state, *t->db, *raw);
}
BENCHMARK(BM_StorePoint)->Arg(kSqlite)->Arg(kPostgres)->Unit(benchmark::kMillisecond)->Iterations(1);

// Last: it adds rows. A tenth of the source patients repeat patients of the targets.
void BM_Merge(benchmark::State& state) {
    Target* t = targetOrSkip(state);
    if (t == nullptr) {
        return;
    }
    static const QString source = [] {
        const QString file = scratch().filePath(QStringLiteral("source.db"));
        const auto src = Database::open(file);
        generate(*src, envCount("TORVEL_BENCH_MERGE_PATIENTS", 10000),
                 envCount("TORVEL_BENCH_MERGE_STUDIES", 100000), 7, kTargetSeed);
        return file;
    }();
    MergeCounts c;
    for (auto _ : state) {
        c = mergeDatabase(*t->db, source);
    }
    state.counters["added_patients"] = c.addedPatients;
    state.counters["same_patients"] = c.samePatients;
    state.counters["added_studies"] = c.addedStudies;
}
BENCHMARK(BM_Merge)->Arg(kSqlite)->Arg(kPostgres)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (auto& t : targets()) {
        t.reset();
    }
    return 0;
}
