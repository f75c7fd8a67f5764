#include "app/pages/analysers_overview.h"

#include <QTimer>

#include <chrono>
#include <memory>
#include <vector>

#include "app/pages/analysers_page.h"
#include "session/calibration.h"
#include "session/study_runs.h"

namespace torvel::app {

namespace {

// The study time shown on the tiles is brought up to date this often while a study runs.
constexpr int kElapsedMs = 1000;

// What one analyser's tile shows as its state.
class TileState {
  public:
    TileState(AnalysersPage& page, StudyRun& run, Calibration* calibration)
        : page_(page), run_(run), calibration_(calibration) {}

    void setMissing(bool missing) {
        missing_ = missing;
        page_.setProblem(run_.number(), missing ? QStringLiteral("Устройство \"%1\" не найдено")
                                                      .arg(QString::fromUtf8(run_.kind().deviceName))
                                                : QString());
        refresh();
    }

    void refresh() {
        AnalyserActivity state = AnalyserActivity::Idle;
        if (run_.active()) {
            state = run_.acquisition().controls().resumeVisible ? AnalyserActivity::Paused
                                                                : AnalyserActivity::Study;
        } else if (calibration_ != nullptr &&
                   (calibration_->automaticRunning() || calibration_->manualRunning())) {
            state = AnalyserActivity::Calibration;
        } else if (missing_) {
            state = AnalyserActivity::NoLink;
        }
        page_.setState(run_.number(), state);
    }

    void showElapsed() {
        if (run_.active()) {
            const auto seconds =
                std::chrono::duration_cast<std::chrono::seconds>(run_.acquisition().elapsed()).count();
            page_.setElapsed(run_.number(), seconds);
        }
    }

  private:
    AnalysersPage& page_;
    StudyRun& run_;
    Calibration* calibration_;
    bool missing_ = false;
};

void follow(AppContext& context, AnalysersPage& page, StudyRun& run, const std::shared_ptr<TileState>& tile) {
    const int n = run.number();
    QObject::connect(&run, &StudyRun::started, &page, [&page, &run, n, tile] {
        page.setPatient(n, run.header().patientName);
        page.setElapsed(n, 0);
        page.setProblem(n, QString());
        tile->refresh();
    });
    QObject::connect(&run, &StudyRun::controlsChanged, &page, [tile] { tile->refresh(); });
    QObject::connect(&run, &StudyRun::liveCleared, &page, [&page, n] { page.clearCurve(n); });
    QObject::connect(&run, &StudyRun::livePoint, &page,
                     [&page, n](double minutes, double value) { page.addPoint(n, minutes, value); });
    QObject::connect(&run, &StudyRun::deviceMissing, &page,
                     [tile](bool missing) { tile->setMissing(missing); });
    QObject::connect(&run, &StudyRun::storeProblem, &page,
                     [&page, n](const QString& text) { page.setProblem(n, text); });
    if (Calibration* calibration = context.calibrationOf(n)) {
        QObject::connect(calibration, &Calibration::stateChanged, &page, [tile] { tile->refresh(); });
    }
    tile->refresh();
}

}  // namespace

QWidget* makeAnalysersOverview(AppContext& context, QWidget* parent) {
    if (context.runs == nullptr) {
        return nullptr;
    }
    const std::vector<StudyRun*> runs = context.runs->all();
    auto* page = new AnalysersPage(static_cast<int>(runs.size()), parent);
    std::vector<std::shared_ptr<TileState>> tiles;
    for (StudyRun* run : runs) {
        tiles.push_back(std::make_shared<TileState>(*page, *run, context.calibrationOf(run->number())));
        follow(context, *page, *run, tiles.back());
    }
    // Before any study starts the tiles name the current patient.
    const auto showPatient = [&context, page, runs] {
        const auto& p = context.patient.patient();
        for (StudyRun* run : runs) {
            if (!run->active()) {
                page->setPatient(
                    run->number(),
                    p ? QStringList{p->F, p->I, p->O}.join(QLatin1Char(' ')).simplified() : QString());
            }
        }
    };
    QObject::connect(&context.patient, &CurrentPatient::changed, page, showPatient);
    showPatient();
    auto* clock = new QTimer(page);
    clock->setInterval(kElapsedMs);
    QObject::connect(clock, &QTimer::timeout, page, [tiles] {
        for (const auto& t : tiles) {
            t->showElapsed();
        }
    });
    QObject::connect(context.runs, &StudyRunSet::activityChanged, page, [clock](bool any) {
        if (any) {
            clock->start();
        } else {
            clock->stop();
        }
    });
    QObject::connect(page, &AnalysersPage::openRequested, &context.window, [&context](int n) {
        emit context.window.pageRequested(QStringLiteral("TabSheet_New_Issl_%1").arg(n));
    });
    return page;
}

}  // namespace torvel::app
