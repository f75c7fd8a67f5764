// The study store of a run on the program's database: the window and the
// command line both record studies through it. A database error becomes a
// result for the run, which goes on measuring.
#pragma once

#include <QDateTime>

#include <filesystem>
#include <functional>
#include <optional>

#include "acquisition/acquisition_io.h"
#include "db/studies.h"

namespace torvel::acquisition::io {

class DatabaseStudyStore final : public StudyStore {
  public:
    // `patient` names the patient a new study belongs to when it starts.
    DatabaseStudyStore(const db::Database& database, std::function<qint64()> patient);

    StoreResult createStudy(int period, std::int64_t& row) override;
    StoreResult storePoint(std::int64_t row, const Blob& blob, const IndicatorFields& fields) override;

  private:
    const db::Database& database_;
    std::function<qint64()> patient_;
    std::optional<db::StudyPointWriter> writer_;  // prepared once for the running study
};

// A curve the database would not take, kept as a file `torvel-cli indicators`
// reads (one sample a line) in `folder`: the file written, or why it could not be.
struct KeptCurve {
    std::filesystem::path file;
    std::string problem;  // empty when the file was written
};
[[nodiscard]] KeptCurve keepUnstoredCurve(const std::filesystem::path& folder, std::int64_t row,
                                          const Blob& blob);

}  // namespace torvel::acquisition::io
