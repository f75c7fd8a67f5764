// The study runs of analysers 1 and 2 as the window drives them: each run with its
// store on the program's database and its live grid, the indicator pass they
// share, and what they show, as signals that any page may follow.
#pragma once

#include <QObject>
#include <QPen>
#include <QString>
#include <QTimer>

#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "acquisition/acquisition_run.h"
#include "app/app_context.h"
#include "core/indicators.h"
#include "core/norm_rules.h"
#include "db/norms.h"
#include "reports/curve_import.h"

namespace torvel::app {

// The links the runs use (the program's, or simulated ones in tests).
struct RunLinks {
    device::SerialLink& port1;
    device::SerialLink& port2;
    device::WifiLink* wifi;
    device::TimerFactory& timers;
    device::LinkObserver& ui;
    // Points port n at the device the settings give it before a start opens it.
    std::function<void(int n)> preparePort;
};

// What a study shows about itself from its start on.
struct StudyHeader {
    QString patientName;
    QString surname;
    QString started;  // "dd.MM.yyyy  hh:mm:ss"
    QString title;    // "Новое исследование n - [name (date  time)]"
    NormIntervals intervals;
    std::optional<db::NormRow> norm;  // the patient's norm row at the start
};

// The norm column of a live grid for a norm row: ranges and hints; empty without a row.
struct NormTexts {
    std::array<QString, kSlotCount> ranges;
    std::array<QString, kSlotCount> hints;
};
[[nodiscard]] NormTexts normTexts(const std::optional<db::NormRow>& norm, char sep);

class StudyRuns : public QObject {
    Q_OBJECT
  public:
    // The new-study question for analyser n; the dialog of the window by default.
    using Ask = std::function<acquisition::NewStudyDecision(int analyser)>;

    StudyRuns(AppContext& context, RunLinks links, Ask ask = {});
    ~StudyRuns() override;

    [[nodiscard]] acquisition::AcquisitionRun& run(int n);
    [[nodiscard]] const IndicatorCells& cells(int n) const;
    [[nodiscard]] const StudyHeader& header(int n) const;
    [[nodiscard]] bool anyActive() const;

    // The buttons of analyser n. A start with no current patient offers to add one first.
    void start(int n);
    void pause(int n);
    void resume(int n);
    void stop(int n);

    // Pens of the live curves and colours of their points: analyser 1's are kept
    // in the settings, analyser 2's curve pen only while the program runs.
    [[nodiscard]] QPen curvePen(int n) const;
    [[nodiscard]] QColor pointColour(int n) const;
    void setCurvePen(int n, const QPen& pen);
    void setPointColour(int n, const QColor& colour);

    // A worksheet's curve on analyser 1's live chart and grid, each point through
    // the live pass, against the current patient's norms (no study may run). A
    // curve the study could not hold is refused: its reason, and nothing changes.
    std::string showImported(std::vector<reports::CurvePoint> points);
    [[nodiscard]] const reports::ImportedCurve& imported() const { return imported_; }
    // Stores the shown curve as a new study of the current patient; its row, or nothing with `error`.
    std::optional<qint64> storeImported(int period, QString* error);

  signals:
    void started(int n);
    void liveCleared(int n);
    void livePoint(int n, double minutes, double value);
    void currentValue(int n, const QString& text);
    void initialValue(int n, const QString& text);
    void gridCleared(int n);
    // A pass of analyser n filled its cells.
    void indicatorsShown(int n);
    void pointStored(int n, int index);
    void timeAxis(int n, int maxMinutes);
    void comparisonAxis(int maxMinutes);
    void controlsChanged(int n);
    void deviceMissing(int n, bool shown);
    // The row of analyser n cannot be written (the reason), or can again (empty); also
    // after its study ended, until the row is complete.
    void storeProblem(int n, const QString& reason);
    void pensChanged(int n);
    // A study started or ended on either analyser.
    void activityChanged(bool anyActive);
    // An imported curve replaced analyser n's live curve and grid (imported(); the combined chart is left
    // alone).
    void importShown(int n);
    // The header's title of analyser n changed (an imported curve was stored).
    void titleChanged(int n);

  private:
    class View;
    struct Analyser;
    acquisition::NewStudyDecision askDialog(int n);
    // No current patient: offers to add one; true when there is one now.
    bool offerNewPatient();
    void onStarted(int n, std::int64_t row);
    // The header of a study of the current patient started at `at`.
    [[nodiscard]] StudyHeader headerFor(int n, const QDateTime& at);
    void blockActions(bool block);
    // Writes the rows of ended studies that the database did not take.
    void retryUnstored();
    Analyser& at(int n);
    [[nodiscard]] const Analyser& at(int n) const;

    AppContext& context_;
    RunLinks links_;
    Ask ask_;
    IndicatorEngine engine_;
    acquisition::ComparisonAxis axis_;
    std::array<std::unique_ptr<Analyser>, 2> analysers_;
    QPen curvePen2_;
    bool blocked_ = false;
    bool importing_ = false;
    reports::ImportedCurve imported_;
    std::vector<QAction*> unblock_;
    QTimer retry_;
};

}  // namespace torvel::app
