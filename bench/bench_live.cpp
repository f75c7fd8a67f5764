// A study as the window shows it (offscreen): the time the GUI thread is busy
// with one stored point (the run's pass and store, the live grid, both charts
// repainted, the study list refreshed), and how memory grows over a 90-minute
// study. The analyser is the in-process model on the manual clock.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include <string>

#include "app/pages/combined_chart_page.h"
#include "app/pages/live_study_page.h"
#include "app/pages/studies_page.h"
#include "bench/bench_context.h"
#include "bench/process_memory.h"
#include "bench/sim_analyser.h"
#include "db/database.h"
#include "db/patients.h"
#include "session/link_hub.h"
#include "session/study_runs.h"

namespace {

using namespace torvel;
using device::Millis;

using bench::rssMiB;

// The pages of a study on a fresh program folder, shown at a laptop's size.
struct Window : bench::PageContext {
    Window()
        : a1(1, clock, linkUi),
          a2(2, clock, linkUi),
          runs(context, app::RunLinks{{&a1.link, &a2.link}, {}, clock, linkUi, {}},
               bench::startingHooks(context)) {
        db::Patient p;
        p.F = QStringLiteral("Замерова");
        p.NN = db::PatientRepository(*database).insert(p);
        patient.set(p);
        context.runs = &runs;
        page = std::make_unique<app::LiveStudyPage>(context, runs, 1);
        combined = std::make_unique<app::CombinedChartPage>(context, runs);
        list = std::make_unique<app::StudiesPage>(context);
        for (QWidget* w : {static_cast<QWidget*>(page.get()), static_cast<QWidget*>(combined.get()),
                           static_cast<QWidget*>(list.get())}) {
            w->resize(1366, 680);
            w->show();
        }
    }

    // Starts a study and runs it to its first stored point.
    void start(int minutes) {
        settings.conf.set("Time", "Time_Issl_1", minutes);
        runs.run(1).start();
        nextPoint();
    }
    // Advances the clock to the next stored point (or the end of the study).
    void nextPoint() {
        auto& run = runs.run(1).acquisition();
        const int before = run.IndexMassiv();
        while (run.studyActive() && run.IndexMassiv() == before) {
            clock.advance(Millis(155));
        }
    }
    // What the throttled repaint does, once.
    void repaint() {
        page->chart()->replotNow();
        combined->chart()->replotNow();
        QApplication::processEvents();
    }

    device::ManualClock clock;
    bench::QuietLinks linkUi;
    bench::SimAnalyser a1;
    bench::SimAnalyser a2;
    app::StudyRunSet runs;
    std::unique_ptr<app::LiveStudyPage> page;
    std::unique_ptr<app::CombinedChartPage> combined;
    std::unique_ptr<app::StudiesPage> list;
};

// One stored point with everything the window does for it: the run, the database
// write, the grids and the study list, with (argument 1) or without (0) one
// repaint of both charts.
void BM_StoredPointInTheWindow(benchmark::State& state) {
    const bool repaint = state.range(0) != 0;
    Window w;
    w.start(90);
    for (auto _ : state) {
        if (!w.runs.run(1).active()) {
            state.PauseTiming();
            w.start(90);
            state.ResumeTiming();
        }
        w.nextPoint();
        if (repaint) {
            w.repaint();
        }
    }
}
BENCHMARK(BM_StoredPointInTheWindow)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(900);

// A whole 90-minute study: how much the process grows between its first points and its end.
void BM_NinetyMinuteStudyMemory(benchmark::State& state) {
    for (auto _ : state) {
        Window w;
        w.start(90);
        for (int i = 0; i < 10; ++i) {
            w.nextPoint();
            w.repaint();
        }
        const double before = rssMiB();
        while (w.runs.run(1).active()) {
            w.nextPoint();
            w.repaint();
        }
        state.counters["points"] = w.runs.run(1).acquisition().IndexMassiv();
        state.counters["rss_growth_MiB"] = rssMiB() - before;
        state.counters["rss_MiB"] = rssMiB();
    }
}
BENCHMARK(BM_NinetyMinuteStudyMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
