// What a study run needs of the outside: the settings, the database, and the
// window that shows it. The program implements these; tests use fakes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "core/indicators.h"
#include "core/study_record.h"

namespace torvel::acquisition {

// Study settings of the "Управление" page (analyser 2 has its own initial level
// and "Приводить" switch and shares the rest).
struct StudySettings {
    int studyMinutes = 70;      // Time/Time_Issl_1, 1..90
    bool smoothing = true;      // New_Issl/Smooth_1
    int noiseLevel = 10;        // New_Issl/Smooth_Level_1, 1..99
    bool bringToLevel = false;  // New_Issl/Set_Initial_level_n
    int initialLevel = 200;     // New_Issl/Initial_level_n, 1..999
    int zeroLevel = 20;         // Elektric_1/Level_Zero_1, 0..999
};

// The answer of the new-study dialog.
struct NewStudyDecision {
    enum class Kind { Start, OtherPatient, AddNew, Cancel };
    Kind kind = Kind::Cancel;
    int period = 0;  // 0..11 with Start
};

// What a write to the database came to: nothing went wrong, or why it failed
// (in the user's words). A store never throws at a run.
struct StoreResult {
    bool ok = true;
    std::string error;
    static StoreResult failed(std::string why) { return {false, std::move(why)}; }
};

// The database as a run sees it: it creates the row of its study and rewrites it
// after every stored point.
class StudyStore {
  public:
    virtual ~StudyStore() = default;
    // A new row for the current patient; its saved position goes to `row`.
    [[nodiscard]] virtual StoreResult createStudy(int period, std::int64_t& row) = 0;
    // Rewrites the whole curve and the indicator fields that are set; committed on return.
    [[nodiscard]] virtual StoreResult storePoint(std::int64_t row, const Blob& blob,
                                                 const IndicatorFields& fields) = 0;
    // The curve of the row restarted (its start was found): the next write that goes through
    // rewrites every indicator field, so that none keeps a value of the points before the start.
    virtual void curveRestarted(std::int64_t row) = 0;
    // The study is over and its row holds all of it (the last point written as storePoint
    // writes it): the store may hand it on, in the same write, to whatever takes finished
    // studies. Nothing to do by default.
    [[nodiscard]] virtual StoreResult finishStudy(std::int64_t row, const Blob& blob,
                                                  const IndicatorFields& fields) {
        (void)row;
        (void)blob;
        (void)fields;
        return {};
    }
};

// Enabled and visible states of a run's buttons and switches.
struct RunControls {
    bool startVisible = true;
    bool startEnabled = true;
    bool pauseVisible = false;
    bool resumeVisible = false;
    bool stopEnabled = false;
    bool bringToLevelEnabled = true;
    bool normCorridorEnabled = false;
    bool startActionEnabled = true;

    friend bool operator==(const RunControls&, const RunControls&) = default;
};

// Everything a run shows.
class AcquisitionView {
  public:
    virtual ~AcquisitionView() = default;
    // The new-study dialog for the current patient.
    virtual NewStudyDecision askNewStudy() = 0;
    // A study row was created: chart title, comparison row, norm corridor.
    virtual void studyStarted(std::int64_t row) = 0;
    // The curve restarts (start detection): clear the live curve and its marks.
    virtual void clearLiveCurve() = 0;
    virtual void addLivePoint(double minutes, double value) = 0;
    // The current-value label: the value as "000", or "XXX" after an empty reply.
    virtual void setCurrentValue(std::string_view text) = 0;
    virtual void setInitialValue(std::string_view text) = 0;
    // The running indicator grid was cleared.
    virtual void clearRunningGrid() = 0;
    // A point was stored and its row rewritten (the study list refreshes).
    virtual void pointStored(int index) = 0;
    // Time axis of the live chart, 0..max minutes (a pause or the end leaves it where the curve took it);
    // and of the combined chart (the widest study's).
    virtual void setTimeAxis(int maxMinutes) = 0;
    virtual void setComparisonTimeAxis(int maxMinutes) = 0;
    virtual void controlsChanged(const RunControls& controls) = 0;
    virtual void setDeviceMissing(bool shown) = 0;
    // A task-modal error box, caption "Критическая ошибка!".
    virtual void showError(std::string_view text) = 0;
    // "Исследование окончено, удалите кювету, очистите иглу", waited for.
    virtual void showStudyEnded(std::string_view text) = 0;
    // The device test of this analyser is switched off (study start).
    virtual void stopDeviceTest() = 0;
    // Writing the study's row failed: once for each run of failures. The study
    // goes on; the next write that goes through rewrites the whole row.
    virtual void storeFailed(std::string_view reason) = 0;
    // A write went through after failures: the row holds every point again.
    virtual void storeRecovered() = 0;
    // The study ended while its row still could not be written: the curve of
    // every stored point, for the front end to keep elsewhere.
    virtual void curveNotStored(std::int64_t row, const Blob& blob) = 0;
};

}  // namespace torvel::acquisition
