// Eight analysers (kinds 1 and 2 by turns) studying at once as the window drives
// them: one study run each over simulated links on the manual clock, every point
// written to the program's SQLite file, the overview page shown and each
// analyser's live page and the study list following the runs' signals.
//
// Figures: the GUI thread's CPU time per stored point (mean and worst), the time
// the thread is busy in all per stored point, the peak resident memory, and how
// often the overview page repaints per second while points arrive. The last is
// counted over a stretch where simulated time follows the real clock, since the
// page's throttle is a real timer.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

#include "app/pages/analysers_page.h"
#include "app/pages/live_study_page.h"
#include "app/pages/studies_page.h"
#include "bench/bench_context.h"
#include "bench/process_memory.h"
#include "bench/sim_analyser.h"
#include "db/database.h"
#include "db/patients.h"
#include "db/studies.h"
#include "session/analyser_kind.h"
#include "session/study_runs.h"

namespace {

using namespace torvel;
using device::Millis;

constexpr int kStudyMinutes = 90;
// The operator starts the analysers one after another.
constexpr Millis kStartGap{750};
// The clock's step: the simulated reply latency, so a step seldom holds the work of two analysers.
constexpr Millis kStep = device::kSimulatedLatency;
// When the paced stretch begins (every study measuring by then), and how long it lasts.
constexpr Millis kPacedFrom{5 * 60 * 1000};
constexpr qint64 kPacedMs = 6000;
// No study runs longer than this; a run still going then has hung.
constexpr Millis kGiveUp{(kStudyMinutes + 10) * 60 * 1000};

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Counts the paint events a widget receives.
class PaintCounter final : public QObject {
  public:
    explicit PaintCounter(QWidget* widget) : QObject(widget) { widget->installEventFilter(this); }
    int paints = 0;

  protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) {
            ++paints;
        }
        return false;
    }
};

std::vector<session::Analyser> alternatingKinds(int count) {
    std::vector<session::Analyser> analysers;
    for (int n = 1; n <= count; ++n) {
        analysers.push_back({n, n % 2 == 1 ? &session::kindOne() : &session::kindTwo()});
    }
    return analysers;
}

app::AnalyserActivity activityOf(const app::StudyRun& run) {
    switch (run.acquisition().state()) {
        case acquisition::RunState::Idle:
            return app::AnalyserActivity::Idle;
        case acquisition::RunState::Paused:
            return app::AnalyserActivity::Paused;
        default:
            return app::AnalyserActivity::Study;
    }
}

// The window on a fresh program folder: the overview page shown at a laptop's
// size, the live pages and the study list behind it, as in the window's page stack.
struct Window : bench::PageContext {
    explicit Window(int count) : analysers(alternatingKinds(count)) {
        std::vector<device::SerialLink*> ports;
        for (const auto& a : analysers) {
            sims.push_back(std::make_unique<bench::SimAnalyser>(a.type().linkModel, clock, linkUi));
            ports.push_back(&sims.back()->link);
            db::Patient p;
            p.F = QStringLiteral("Пациентова %1").arg(a.number);
            p.NN = db::PatientRepository(*database).insert(p);
            patients.push_back(p);
        }
        runs = std::make_unique<app::StudyRunSet>(context, app::RunLinks{ports, {}, clock, linkUi, {}},
                                                  bench::startingHooks(context), analysers);
        context.runs = runs.get();
        overview = std::make_unique<app::AnalysersPage>(count);
        overview->resize(1366, 680);
        overview->show();
        for (app::StudyRun* run : runs->all()) {
            live.push_back(std::make_unique<app::LiveStudyPage>(context, *runs, run->number()));
            live.back()->resize(1366, 680);
            follow(*run);
            lastStored.push_back(-1);
            tilePaints.push_back(new PaintCounter(
                overview->findChild<QWidget*>(QStringLiteral("Tile_Analyser_%1").arg(run->number()))));
        }
        list = std::make_unique<app::StudiesPage>(context);
        list->resize(1366, 680);
        settings.conf.set("Time", "Time_Issl_1", kStudyMinutes);
        // The status bar's study clock, once a second.
        clockTick = clock.create(
            [this] {
                for (app::StudyRun* run : runs->all()) {
                    if (run->active()) {
                        overview->setElapsed(run->number(), run->acquisition().elapsed().count() / 1000);
                        ++updates;
                    }
                }
            },
            true);
        clockTick->start(Millis(1000));
    }

    // What the window's overview shows of a run.
    void follow(app::StudyRun& run) {
        const int n = run.number();
        app::AnalysersPage* page = overview.get();
        QObject::connect(&run, &app::StudyRun::started, page, [this, page, &run, n] {
            page->setPatient(n, run.header().patientName);
            page->setState(n, activityOf(run));
            ++updates;
        });
        QObject::connect(&run, &app::StudyRun::controlsChanged, page, [this, page, &run, n] {
            page->setState(n, activityOf(run));
            ++updates;
        });
        QObject::connect(&run, &app::StudyRun::deviceMissing, page, [this, page, &run, n](bool missing) {
            page->setState(n, missing ? app::AnalyserActivity::NoLink : activityOf(run));
            ++updates;
        });
        QObject::connect(&run, &app::StudyRun::liveCleared, page, [this, page, n] {
            page->clearCurve(n);
            ++updates;
        });
        QObject::connect(&run, &app::StudyRun::livePoint, page,
                         [this, page, n](double minutes, double value) {
                             page->addPoint(n, minutes, value);
                             ++updates;
                         });
        QObject::connect(&run, &app::StudyRun::storeProblem, page, [this, page, n](const QString& reason) {
            page->setProblem(n, reason);
            ++updates;
        });
        QObject::connect(&run, &app::StudyRun::pointStored, page, [this, n](int index) {
            ++storedInStep;
            lastStored[static_cast<std::size_t>(n - 1)] = index;
        });
    }

    // Moves the clock by `d` and lets the event loop run, on the thread's CPU clock.
    void step(Millis d) {
        storedInStep = 0;
        const double t0 = threadCpuMs();
        clock.advance(d);
        QCoreApplication::processEvents();
        const double spent = threadCpuMs() - t0;
        busyMs += spent;
        if (storedInStep > 0) {
            storingMs += spent;
            stored += storedInStep;
            worstPointMs = std::max(worstPointMs, spent / storedInStep);
            pointTimes.insert(pointTimes.end(), static_cast<std::size_t>(storedInStep), spent / storedInStep);
        }
    }
    void runUntil(Millis at) {
        while (clock.now() < at) {
            step(kStep);
        }
    }
    // Simulated time follows the real clock for `ms`, so the page's throttle timer runs as in the window.
    void paced(qint64 ms) {
        QElapsedTimer real;
        real.start();
        qint64 done = 0;
        while (done < ms) {
            QThread::msleep(2);
            const qint64 now = std::min(real.elapsed(), ms);
            step(Millis(now - done));
            done = now;
        }
    }
    void startAll() {
        for (app::StudyRun* run : runs->all()) {
            patient.set(patients[static_cast<std::size_t>(run->number() - 1)]);
            run->start();
            runUntil(clock.now() + kStartGap);
        }
    }
    [[nodiscard]] int maxTilePaints() const {
        int most = 0;
        for (const PaintCounter* c : tilePaints) {
            most = std::max(most, c->paints);
        }
        return most;
    }
    // Empty when the database holds every point each run stored; else what is missing.
    [[nodiscard]] std::string missingPoints() const {
        std::string missing;
        const db::StudyRepository studies(*database);
        for (const app::StudyRun* run : runs->all()) {
            const auto row = studies.get(run->acquisition().row());
            const int inDb = row && row->LABDATA ? static_cast<int>(row->LABDATA->size() / 2) : 0;
            const int signalled = lastStored[static_cast<std::size_t>(run->number() - 1)] + 1;
            if (inDb != signalled || inDb < kStudyMinutes * 10) {
                missing += "analyser " + std::to_string(run->number()) + ": " + std::to_string(signalled) +
                           " points stored, " + std::to_string(inDb) + " in the database; ";
            }
        }
        return missing;
    }

    std::vector<session::Analyser> analysers;
    device::ManualClock clock;
    bench::QuietLinks linkUi;
    std::vector<std::unique_ptr<bench::SimAnalyser>> sims;
    std::vector<db::Patient> patients;
    std::unique_ptr<app::StudyRunSet> runs;
    std::unique_ptr<app::AnalysersPage> overview;
    std::vector<std::unique_ptr<app::LiveStudyPage>> live;
    std::unique_ptr<app::StudiesPage> list;
    std::unique_ptr<device::Timer> clockTick;
    std::vector<PaintCounter*> tilePaints;  // owned by their tiles
    std::vector<int> lastStored;            // per analyser: the index of its last stored point
    int storedInStep = 0;
    int stored = 0;
    int updates = 0;  // setter calls the overview page received
    double busyMs = 0;
    double storingMs = 0;
    double worstPointMs = 0;
    std::vector<double> pointTimes;  // ms, one per stored point
};

// The time under which `share` of the points were handled.
double percentile(std::vector<double> times, double share) {
    if (times.empty()) {
        return 0;
    }
    const auto at = static_cast<std::size_t>(share * static_cast<double>(times.size() - 1));
    std::nth_element(times.begin(), times.begin() + static_cast<std::ptrdiff_t>(at), times.end());
    return times[at];
}

// Whole 90-minute studies on every analyser (argument: how many), started 0.75 s apart.
void BM_AnalysersStudyingAtOnce(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        Window w(count);
        w.startAll();
        w.runUntil(kPacedFrom);

        const int repaints = w.overview->repaints();
        const int tilePaints = w.maxTilePaints();
        const int updates = w.updates;
        const Millis pacedStart = w.clock.now();
        w.paced(kPacedMs);
        const double seconds = static_cast<double>((w.clock.now() - pacedStart).count()) / 1000.0;
        const double repaintsPerS = (w.overview->repaints() - repaints) / seconds;
        const double tilePaintsPerS = (w.maxTilePaints() - tilePaints) / seconds;
        const double updatesPerS = (w.updates - updates) / seconds;

        while (w.runs->anyActive() && w.clock.now() < kGiveUp) {
            w.step(kStep);
        }
        if (w.runs->anyActive()) {
            state.SkipWithError("a study did not end");
            return;
        }
        if (const std::string missing = w.missingPoints(); !missing.empty()) {
            state.SkipWithError(missing.c_str());
            return;
        }
        const double meanMs = w.storingMs / w.stored;
        const double busyPerPointMs = w.busyMs / w.stored;
        const double p99 = percentile(w.pointTimes, 0.99);
        const double peak = bench::peakRssMiB();
        state.counters["points"] = w.stored;
        state.counters["point_ms"] = meanMs;
        state.counters["point_ms_p99"] = p99;
        state.counters["point_ms_max"] = w.worstPointMs;
        state.counters["busy_ms_per_point"] = busyPerPointMs;
        state.counters["rss_peak_MiB"] = peak;
        state.counters["overview_updates_per_s"] = updatesPerS;
        state.counters["overview_repaints_per_s"] = repaintsPerS;
        state.counters["tile_paints_per_s_max"] = tilePaintsPerS;
        std::printf(
            "%d analysers, %d points stored and in the database: %.3f ms per point (99%% under %.3f ms, "
            "worst %.3f ms, target 5 ms), %.3f ms busy per point in all; peak RSS %.0f MiB (target 300); "
            "overview %.1f "
            "repaints/s, a tile at most %.1f paints/s for %.1f updates/s (target 10)\n",
            count, w.stored, meanMs, p99, w.worstPointMs, busyPerPointMs, peak, repaintsPerS, tilePaintsPerS,
            updatesPerS);
    }
}
BENCHMARK(BM_AnalysersStudyingAtOnce)->Arg(8)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
