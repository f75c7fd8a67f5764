// Cost of the messages to the laboratory system: one study's results message with all twenty
// indicators, from the stored values to the framed bytes; and the queue drained by the sender to a
// LIS listening in this process, over HL7 and over ASTM on TCP.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include "core/names_table.h"
#include "core/norm_rules.h"
#include "db/database.h"
#include "db/lis_queue.h"
#include "db/patients.h"
#include "db/studies.h"
#include "lis/hl7.h"
#include "lis/mllp.h"
#include "lis/study_results.h"
#include "session/lis_sender.h"
#include "tests/support/fake_lis.h"

namespace {

using namespace torvel;
using namespace torvel::lis;

LisStudy twentyResults() {
    IndicatorFields values{};
    NormIntervals norms;
    for (std::size_t k = 0; k < values.size(); ++k) {
        values[k] = 1.5 + static_cast<double>(k) * 3.25;
        norms.min[k] = static_cast<double>(k);
        norms.max[k] = static_cast<double>(k) * 3 + 2;
    }
    LisStudy s;
    s.studyId = 123456;
    s.version = 2;
    s.messageId = "TORVEL-123456-2";
    s.patient = {"2024/00123", "Иванова", "Мария", "Петровна", Date{1961, 4, 12}, Sex::Female};
    s.start = {{2024, 5, 6}, 7, 8, 9};
    s.period = "до операции";
    s.durationMinutes = 90;
    s.results = makeResults(values, NamesTable{}, &norms);
    return s;
}

void BM_EncodeOru20(benchmark::State& state) {
    const auto study = twentyResults();
    const Parties parties{"Torvel", "Лаборатория", "LIS", "Больница"};
    const DateTime now{{2024, 5, 6}, 8, 40, 0};
    for (auto _ : state) {
        benchmark::DoNotOptimize(mllpFrame(encodeOru(study, parties, now)));
    }
}
BENCHMARK(BM_EncodeOru20);

// The results themselves, from the stored values (done once per study before encoding).
void BM_MakeResults20(benchmark::State& state) {
    IndicatorFields values{};
    for (std::size_t k = 0; k < values.size(); ++k) {
        values[k] = static_cast<double>(k);
    }
    const NamesTable names;
    const NormIntervals norms;
    for (auto _ : state) {
        benchmark::DoNotOptimize(makeResults(values, names, &norms));
    }
}
BENCHMARK(BM_MakeResults20);

// A database of `count` finished studies, each queued for the LIS, with twenty values apiece.
std::unique_ptr<db::Database> queuedStudies(const QTemporaryDir& dir, int count) {
    auto database = db::Database::open(dir.filePath(QStringLiteral("Torvel_Base.db")));
    db::Patient p;
    p.F = QStringLiteral("Иванова");
    p.NIB = QStringLiteral("2024/17");
    const qint64 nn = db::PatientRepository(*database).insert(p);
    const db::StudyRepository studies(*database);
    IndicatorFields fields{};
    for (std::size_t k = 0; k < fields.size(); ++k) {
        fields[k] = 1.5 + static_cast<double>(k);
    }
    const QByteArray curve(1400, '\x01');
    for (int i = 0; i < count; ++i) {
        const qint64 id = studies.create(nn, QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)), 0);
        studies.finishStudy(id, curve, fields, true);
    }
    return database;
}

// Runs the event loop until `done` holds (looked at every millisecond) or two minutes passed.
// QTest::qWaitFor would sleep between its rounds, and so measure its own pace.
template <typename F>
bool lisWaitUntil(F done) {
    QEventLoop loop;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (done()) {
            loop.quit();
        }
    });
    look.start(1);
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

// Studies acknowledged per second, from the sender's start to the last acknowledgement.
void drainQueue(benchmark::State& state, testing::FakeLis::Protocol protocol) {
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        const QTemporaryDir dir;
        auto database = queuedStudies(dir, count);
        testing::FakeLis lis(protocol);
        if (!lis.listen()) {
            state.SkipWithError("no port to listen on");
            return;
        }
        LisSettings settings;
        settings.enabled = true;
        settings.protocol = protocol == testing::FakeLis::Protocol::Hl7 ? LisSettings::Protocol::Hl7
                                                                        : LisSettings::Protocol::Astm;
        settings.port = lis.port();
        session::LisSender sender(*database, settings, QStringLiteral("bench"));
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        sender.start();
        // The LIS's count first (cheap), then the queue's: the last acknowledgement is marked after it.
        const bool done = lisWaitUntil([&] { return lis.totalAcknowledged() >= count; }) &&
                          lisWaitUntil([&] { return sender.state().sent == count; });
        const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        state.PauseTiming();
        if (!done) {
            state.SkipWithError("the queue did not drain");
            return;
        }
        state.counters["studies_per_s"] = count / seconds;
        state.ResumeTiming();
    }
}

void BM_DrainHl7(benchmark::State& state) {
    drainQueue(state, testing::FakeLis::Protocol::Hl7);
}
BENCHMARK(BM_DrainHl7)->Arg(500)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_DrainAstmTcp(benchmark::State& state) {
    drainQueue(state, testing::FakeLis::Protocol::Astm);
}
BENCHMARK(BM_DrainAstmTcp)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
