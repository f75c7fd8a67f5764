// The study store of a run on the program's database: the window and the
// command line both record studies through it. A database error becomes a
// result for the run, which goes on measuring.
#pragma once

#include <QDateTime>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "acquisition/acquisition_io.h"
#include "core/indicator_settings.h"
#include "db/studies.h"

namespace torvel::acquisition::io {

class DatabaseStudyStore final : public StudyStore {
  public:
    // `patient` names the patient a new study belongs to when it starts.
    DatabaseStudyStore(const db::Database& database, std::function<qint64()> patient);

    StoreResult createStudy(int period, std::int64_t& row) override;
    // A write that fails on a lost server connection is made again on a new one;
    // one that still fails is kept (see unstoredRows) until a later write of the row goes through.
    StoreResult storePoint(std::int64_t row, const Blob& blob, const IndicatorFields& fields) override;
    void curveRestarted(std::int64_t row) override;
    // When `queueForLis` says so at the study's end, the last point is written once more
    // together with the study's entry in the LIS queue (one transaction).
    StoreResult finishStudy(std::int64_t row, const Blob& blob, const IndicatorFields& fields) override;
    void setQueueForLis(std::function<bool()> queueForLis) { queueForLis_ = std::move(queueForLis); }
    // A whole study at once (an imported curve): its row and curve in one transaction, so no row is
    // ever left without its curve.
    StoreResult storeStudy(int period, const Blob& blob, const IndicatorFields& fields, std::int64_t& row);

    // Rows whose last write did not go through: their whole curve waits here.
    [[nodiscard]] std::vector<std::int64_t> unstoredRows() const;
    // Writes the waiting rows again; the rows completed now.
    std::vector<std::int64_t> retryUnstored();

  private:
    struct Unstored {
        Blob blob;
        IndicatorFields fields;
    };
    void write(std::int64_t row, const Blob& blob, const IndicatorFields& fields);

    const db::Database& database_;
    std::function<qint64()> patient_;
    std::function<bool()> queueForLis_;
    std::optional<db::StudyPointWriter> writer_;  // prepared once for the running study
    std::map<std::int64_t, Unstored> unstored_;
    std::set<std::int64_t> restarted_;  // rows whose next write rewrites every field
};

// A curve the database would not take, kept as a file `torvel-cli indicators`
// reads (one sample a line): in `folder`, created when missing, or else in the
// user's data folder. The file written, or why it could not be.
struct KeptCurve {
    std::filesystem::path file;
    std::string problem;  // empty when the file was written
};
[[nodiscard]] KeptCurve keepUnstoredCurve(const std::filesystem::path& folder, std::int64_t row,
                                          const Blob& blob);
// Where a kept curve goes when the program's folder takes no file.
[[nodiscard]] std::filesystem::path userCurveFolder();

// Rows left short by an outage that the program did not outlive (it was closed or killed while the
// database would not take the study's last points): each curve kept in `folder` whose row holds only
// the beginning of it is written back into its row, and the row's indicators are recalculated. A file
// whose row is gone, already whole or holds another curve is left alone; the files are never changed.
struct CompletedRow {
    std::int64_t row = 0;
    std::filesystem::path file;
};
struct KeptCurvesResult {
    std::vector<CompletedRow> completed;
    std::vector<std::string> problems;  // in Russian, one a file that could not be used
};
[[nodiscard]] KeptCurvesResult completeFromKeptCurves(const db::Database& database,
                                                      const std::filesystem::path& folder,
                                                      const IndicatorSettings& settings);

}  // namespace torvel::acquisition::io
