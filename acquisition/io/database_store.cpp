#include "acquisition/io/database_store.h"

#include <QStandardPaths>

#include <system_error>

#include "core/safe_file.h"
#include "db/database.h"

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
    writer_->store(bytesOf(blob), fields);
}

StoreResult DatabaseStudyStore::storePoint(std::int64_t row, const Blob& blob,
                                           const IndicatorFields& fields) {
    for (int attempt = 0;; ++attempt) {
        try {
            write(row, blob, fields);
            unstored_.erase(row);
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

}  // namespace torvel::acquisition::io
