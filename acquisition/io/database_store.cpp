#include "acquisition/io/database_store.h"

#include <QStandardPaths>

#include <algorithm>
#include <regex>
#include <system_error>

#include "core/curve_file.h"
#include "core/safe_file.h"
#include "db/database.h"
#include "db/recalc.h"

namespace torvel::acquisition::io {

namespace {

QByteArray bytesOf(const Blob& blob) {
    return {reinterpret_cast<const char*>(blob.data()), static_cast<qsizetype>(blob.size())};
}

}  // namespace

DatabaseStudyStore::DatabaseStudyStore(const db::Database& database, std::function<qint64()> patient)
    : database_(database), patient_(std::move(patient)) {}

StoreResult DatabaseStudyStore::createStudy(int period, std::int64_t& row) {
    for (int attempt = 0;; ++attempt) {
        try {
            row = db::StudyRepository(database_).create(patient_(), db::nowLocal(), period);
            writer_.emplace(database_, row);
            return {};
        } catch (const std::exception& e) {
            writer_.reset();
            if (attempt > 0 || !database_.reconnect()) {
                row = 0;
                return StoreResult::failed(e.what());
            }
        }
    }
}

void DatabaseStudyStore::write(std::int64_t row, const Blob& blob, const IndicatorFields& fields) {
    if (!writer_ || writer_->id() != row) {
        writer_.emplace(database_, row);
    }
    writer_->store(bytesOf(blob), fields,
                   restarted_.contains(row) ? db::FieldWrite::All : db::FieldWrite::SetOnly);
}

void DatabaseStudyStore::curveRestarted(std::int64_t row) {
    restarted_.insert(row);
}

StoreResult DatabaseStudyStore::storePoint(std::int64_t row, const Blob& blob,
                                           const IndicatorFields& fields) {
    for (int attempt = 0;; ++attempt) {
        try {
            write(row, blob, fields);
            unstored_.erase(row);
            restarted_.erase(row);
            return {};
        } catch (const std::exception& e) {
            // The statement was prepared on the connection that is gone.
            if (attempt == 0 && database_.reconnect()) {
                writer_.reset();
                continue;
            }
            unstored_[row] = {blob, fields};
            return StoreResult::failed(e.what());
        }
    }
}

StoreResult DatabaseStudyStore::finishStudy(std::int64_t row, const Blob& blob,
                                            const IndicatorFields& fields) {
    if (!queueForLis_ || !queueForLis_()) {
        return {};
    }
    for (int attempt = 0;; ++attempt) {
        try {
            db::StudyRepository(database_).finishStudy(row, bytesOf(blob), fields, true);
            return {};
        } catch (const std::exception& e) {
            if (attempt > 0 || !database_.reconnect()) {
                return StoreResult::failed(e.what());
            }
            writer_.reset();  // prepared on the connection that is gone
        }
    }
}

StoreResult DatabaseStudyStore::storeStudy(int period, const Blob& blob, const IndicatorFields& fields,
                                           std::int64_t& row) {
    db::Study s;
    s.NN = patient_();
    s.DATAI = db::nowLocal();
    s.KP = period;
    s.LABDATA = bytesOf(blob);
    s.D = fields;
    for (int attempt = 0;; ++attempt) {
        try {
            row = db::StudyRepository(database_).insertWhole(s);
            return {};
        } catch (const std::exception& e) {
            if (attempt > 0 || !database_.reconnect()) {
                row = 0;
                return StoreResult::failed(e.what());
            }
        }
    }
}

std::vector<std::int64_t> DatabaseStudyStore::unstoredRows() const {
    std::vector<std::int64_t> rows;
    for (const auto& [row, curve] : unstored_) {
        rows.push_back(row);
    }
    return rows;
}

std::vector<std::int64_t> DatabaseStudyStore::retryUnstored() {
    std::vector<std::int64_t> done;
    for (const auto row : unstoredRows()) {
        const Unstored curve = unstored_.at(row);
        if (storePoint(row, curve.blob, curve.fields).ok) {
            done.push_back(row);
        }
    }
    return done;
}

std::filesystem::path userCurveFolder() {
    return std::filesystem::path(
               QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString()) /
           "Torvel";
}

KeptCurve keepUnstoredCurve(const std::filesystem::path& folder, std::int64_t row, const Blob& blob) {
    std::string text;
    for (const auto v : decodeCurve(blob).samples) {
        text += std::to_string(v) + "\n";
    }
    const std::string name =
        "Torvel_Study_" + std::to_string(row) + "_" +
        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")).toStdString() + ".txt";
    KeptCurve kept;
    for (const auto& place : {folder, userCurveFolder()}) {
        std::error_code ignored;
        std::filesystem::create_directories(place, ignored);
        kept.file = place / name;
        const std::string problem = writeFileAtomically(kept.file, text);
        if (problem.empty()) {
            kept.problem.clear();
            return kept;
        }
        kept.problem += (kept.problem.empty() ? "" : "; ") + problem;
    }
    return kept;
}

KeptCurvesResult completeFromKeptCurves(const db::Database& database, const std::filesystem::path& folder,
                                        const IndicatorSettings& settings) {
    KeptCurvesResult result;
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
        return result;
    }
    // The name keepUnstoredCurve gives: Torvel_Study_<row>_<yyyyMMdd-HHmmss>.txt.
    static const std::regex kName(R"(Torvel_Study_([0-9]{1,18})_[0-9]{8}-[0-9]{6}\.txt)");
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        if (std::regex_match(entry.path().filename().string(), kName)) {
            files.push_back(entry.path());
        }
    }
    // The newest file of a row last, so that it is the one a row ends with.
    std::sort(files.begin(), files.end());
    const db::StudyRepository studies(database);
    for (const auto& file : files) {
        std::smatch m;
        const std::string name = file.filename().string();
        std::regex_match(name, m, kName);
        const std::int64_t row = std::stoll(m[1].str());
        const auto kept = readCurveFile(file);
        if (!kept.error.empty()) {
            result.problems.push_back(kept.error);
            continue;
        }
        try {
            const auto study = studies.get(row);
            if (!study || !study->LABDATA) {
                continue;
            }
            const auto& bytes = *study->LABDATA;
            const auto stored = decodeCurve(
                std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                              static_cast<std::size_t>(bytes.size())));
            const auto& whole = kept.curve.samples;
            // Only the beginning of this very curve is completed: a row that is whole or holds
            // another curve (a file of another database's row of the same number) stays as it is.
            if (stored.samples.size() >= whole.size() ||
                !std::equal(stored.samples.begin(), stored.samples.end(), whole.begin())) {
                continue;
            }
            db::StudyPointWriter(database, row).store(bytesOf(encodeCurve(whole)), IndicatorFields{});
            (void)db::recalcStudies(database, settings, row);
            result.completed.push_back({row, file});
        } catch (const std::exception& e) {
            result.problems.push_back(e.what());
        }
    }
    return result;
}

}  // namespace torvel::acquisition::io
