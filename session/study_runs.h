// The study runs of all analysers (one StudyRun each) and what they share: the
// indicator pass, the combined chart's time axis, whether any study runs (and
// the commands that blocks), the retry of rows the database did not take, and
// the worksheet curve shown on the first analyser's run.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "acquisition/acquisition_run.h"
#include "acquisition/comparison_axis.h"
#include "core/indicators.h"
#include "reports/curve_import.h"
#include "session/session_context.h"
#include "session/study_run.h"

namespace torvel::session {

// The links the runs use (the program's, or simulated ones in tests).
struct RunLinks {
    std::vector<device::SerialLink*> ports;  // analyser n's at n - 1
    std::vector<device::WifiLink*> wifi;     // the same; missing or nothing: no Wi-Fi link
    device::TimerFactory& timers;
    device::LinkObserver& ui;
    // Points an analyser's port at the device the settings give it before a start opens it.
    std::function<void(const Analyser&)> preparePort;
};

// What the window gives the runs (dialogs and commands stay on its side).
struct RunHooks {
    // The new-study question for a start on an analyser.
    std::function<acquisition::NewStudyDecision(const Analyser&)> askNewStudy;
    // No current patient: offers to add one; true when there is one now.
    std::function<bool()> offerPatient;
    // A first study started (true) or the last one ended (false): the commands a study blocks.
    std::function<void(bool block)> blockActions;
};

class StudyRunSet : public QObject {
    Q_OBJECT
  public:
    StudyRunSet(SessionContext& context, RunLinks links, RunHooks hooks,
                const std::vector<Analyser>& analysers = defaultAnalysers());
    ~StudyRunSet() override;

    [[nodiscard]] int count() const { return static_cast<int>(runs_.size()); }
    // The run of analyser n (1..count()).
    [[nodiscard]] StudyRun& run(int n);
    [[nodiscard]] const StudyRun& run(int n) const;
    // Nothing when there is no analyser n.
    [[nodiscard]] StudyRun* find(int n);
    [[nodiscard]] std::vector<StudyRun*> all() const;
    [[nodiscard]] bool anyActive() const;
    [[nodiscard]] int comparisonMaximum() const { return axis_.maximum(); }

    // A worksheet's curve on the first analyser's live chart and grid, each point through
    // the live pass, against the current patient's norms (no study may run). A
    // curve the study could not hold is refused: its reason, and nothing changes.
    std::string showImported(std::vector<reports::CurvePoint> points);
    [[nodiscard]] const reports::ImportedCurve& imported() const { return imported_; }
    // Stores the shown curve as a new study of the current patient; its row, or nothing with `error`.
    std::optional<qint64> storeImported(int period, QString* error);

  signals:
    void comparisonAxis(int maxMinutes);
    // A study started or ended on any analyser.
    void activityChanged(bool anyActive);

  private:
    friend class StudyRun;
    // A run's controls changed: the shared activity follows.
    void onControlsChanged();
    void startRetry() { retry_.start(); }
    void retryUnstored();

    SessionContext& context_;
    RunLinks links_;
    RunHooks hooks_;
    IndicatorEngine engine_;
    acquisition::ComparisonAxis axis_;
    std::vector<std::unique_ptr<StudyRun>> runs_;
    bool blocked_ = false;
    bool importing_ = false;
    reports::ImportedCurve imported_;
    QTimer retry_;
};

}  // namespace torvel::session
