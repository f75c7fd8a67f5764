// The window on a generated database of many patients and studies (offscreen):
// start to a usable patient page, sorting and jumping to the end, switching the
// current patient, and the memory it takes.
//
// The database is generated once per run (TORVEL_BENCH_PATIENTS / _STUDIES,
// default 100 000 and 1 000 000), or taken from TORVEL_BENCH_DB when that names one.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <fstream>
#include <iostream>
#include <random>
#include <string>

#include "app/main_window.h"
#include "app/pages/patients_page.h"
#include "app/pages/studies_page.h"
#include "bench/generated_db.h"

namespace {

using namespace torvel;

double rssMiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return 0;
}

struct Fixture {
    QTemporaryDir dir;
    QString file;
};

Fixture& fixture() {
    static Fixture f = [] {
        Fixture x;
        const QByteArray given = qgetenv("TORVEL_BENCH_DB");
        if (!given.isEmpty()) {
            x.file = QString::fromLocal8Bit(given);
            return x;
        }
        x.file = x.dir.filePath(QStringLiteral("Torvel_Base.db"));
        const auto db = db::Database::open(x.file);
        bench::generate(*db, bench::envCount("TORVEL_BENCH_PATIENTS", 100000),
                        bench::envCount("TORVEL_BENCH_STUDIES", 1000000), bench::kTargetSeed);
        return x;
    }();
    return f;
}

// A window on the generated database, as the program builds it.
struct Window {
    explicit Window(const QString& file)
        : database(db::Database::open(file, db::Database::Mode::OpenExisting)),
          settings(ProgramFolder{home.path().toStdString()}),
          passwords(home.filePath(QStringLiteral("passwords"))),
          window(settings, prompts, passwords, {}, database.get()) {
        window.resize(1366, 800);
        window.show();
        QApplication::processEvents();
    }
    QTemporaryDir home;
    std::unique_ptr<db::Database> database;
    app::SettingsFiles settings;
    app::DialogPrompts prompts;
    app::PasswordStore passwords;
    app::MainWindow window;
    [[nodiscard]] app::PatientsPage& patients() const { return *window.findChild<app::PatientsPage*>(); }
};

void BM_StartToPatientPage(benchmark::State& state) {
    const QString file = fixture().file;
    double rss = 0;
    for (auto _ : state) {
        Window w(file);
        benchmark::DoNotOptimize(w.patients().model()->row(0));
        rss = rssMiB();
    }
    state.counters["rss_MiB"] = rss;
}
BENCHMARK(BM_StartToPatientPage)->Unit(benchmark::kMillisecond)->Iterations(5);

// Sorting by a column and jumping to the last row, drawn.
void BM_SortAndJumpToEnd(benchmark::State& state) {
    Window w(fixture().file);
    auto& page = w.patients();
    const auto order = static_cast<db::PatientOrder>(state.range(0));
    state.SetLabel(db::patientOrderColumn(order).toStdString());
    for (auto _ : state) {
        page.sortBy(db::PatientOrder::NIB == order ? db::PatientOrder::F : db::PatientOrder::NIB);
        page.sortBy(order);
        page.grid()->scrollToBottom();
        page.grid()->setCurrentIndex(page.model()->index(page.model()->rowCount() - 1, 0));
        page.grid()->viewport()->repaint();
    }
    state.counters["rss_MiB"] = rssMiB();
}
BENCHMARK(BM_SortAndJumpToEnd)->DenseRange(0, 6)->Unit(benchmark::kMillisecond)->Iterations(5);

// A new current patient: the study list, the norm row and both details panels follow.
void BM_SwitchCurrentPatient(benchmark::State& state) {
    Window w(fixture().file);
    auto& page = w.patients();
    std::mt19937 rng(7);
    for (auto _ : state) {
        const int row = static_cast<int>(rng() % static_cast<unsigned>(page.model()->rowCount()));
        page.grid()->setCurrentIndex(page.model()->index(row, 0));
        QApplication::processEvents();
    }
    state.counters["rss_MiB"] = rssMiB();
}
BENCHMARK(BM_SwitchCurrentPatient)->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    (void)fixture();
    std::cerr << "before the window: " << rssMiB() << " MiB\n";
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
