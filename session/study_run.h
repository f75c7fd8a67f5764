// The study run of one analyser, without the window: its acquisition run
// with its store on the program's database and its live grid, and what it shows,
// as signals that the pages of this analyser follow. Its owner (StudyRunSet)
// holds what the analysers share.
#pragma once

#include <QObject>
#include <QString>

#include <array>
#include <memory>
#include <optional>

#include "acquisition/acquisition_run.h"
#include "acquisition/io/database_store.h"
#include "core/indicators.h"
#include "core/norm_rules.h"
#include "core/stored_pen.h"
#include "db/norms.h"
#include "session/analyser_kind.h"

class QDateTime;

namespace torvel::session {

class StudyRunSet;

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

class StudyRun : public QObject {
    Q_OBJECT
  public:
    StudyRun(StudyRunSet& set, Analyser analyser, device::SerialLink& port, device::WifiLink* wifi);
    ~StudyRun() override;

    [[nodiscard]] const Analyser& analyser() const { return analyser_; }
    [[nodiscard]] int number() const { return analyser_.number; }
    [[nodiscard]] const AnalyserKind& kind() const { return analyser_.type(); }
    [[nodiscard]] acquisition::AcquisitionRun& acquisition() { return *run_; }
    [[nodiscard]] const acquisition::AcquisitionRun& acquisition() const { return *run_; }
    [[nodiscard]] const IndicatorCells& cells() const { return cells_; }
    [[nodiscard]] const StudyHeader& header() const { return header_; }
    // A study is running or paused.
    [[nodiscard]] bool active() const { return run_->studyActive(); }

    // The buttons. A start with no current patient offers to add one first.
    void start();
    void pause();
    void resume();
    void stop();

    // The pen of the live curve (kept in the settings where the kind says so, else only while
    // the program runs) and the colour value of its points (red in the low byte).
    [[nodiscard]] StoredPen curvePen() const;
    [[nodiscard]] long long pointColour() const;
    void setCurvePen(const StoredPen& pen);
    void setPointColour(long long colour);

  signals:
    void started();
    void liveCleared();
    void livePoint(double minutes, double value);
    void currentValue(const QString& text);
    void initialValue(const QString& text);
    void gridCleared();
    // A pass filled the cells.
    void indicatorsShown();
    void pointStored(int index);
    void timeAxis(int maxMinutes);
    void controlsChanged();
    void deviceMissing(bool shown);
    // The row cannot be written (the reason), or can again (empty); also after the study
    // ended, until the row is complete.
    void storeProblem(const QString& reason);
    void pensChanged();
    // An imported curve replaced the live curve and grid (StudyRunSet::imported()).
    void importShown();
    // The header's title changed (an imported curve was stored).
    void titleChanged();

  private:
    friend class StudyRunSet;
    class View;

    void onStarted(std::int64_t row);
    // The header of a study of the current patient started at `at`.
    [[nodiscard]] StudyHeader headerFor(const QDateTime& at);
    // Writes the rows of ended studies that the database did not take; true while some still wait.
    bool retryUnstored();

    StudyRunSet& set_;
    Analyser analyser_;
    IndicatorCells cells_;
    acquisition::io::DatabaseStudyStore store_;
    std::unique_ptr<View> view_;
    std::unique_ptr<acquisition::AcquisitionRun> run_;
    StudyHeader header_;
    StoredPen sessionPen_;
};

}  // namespace torvel::session
