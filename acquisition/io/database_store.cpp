#include "acquisition/io/database_store.h"

#include "core/safe_file.h"
#include "db/database.h"

namespace torvel::acquisition::io {

DatabaseStudyStore::DatabaseStudyStore(const db::Database& database, std::function<qint64()> patient)
    : database_(database), patient_(std::move(patient)) {}

StoreResult DatabaseStudyStore::createStudy(int period, std::int64_t& row) {
    try {
        row = db::StudyRepository(database_).create(patient_(), db::nowLocal(), period);
        writer_.emplace(database_, row);
        return {};
    } catch (const std::exception& e) {
        return StoreResult::failed(e.what());
    }
}

StoreResult DatabaseStudyStore::storePoint(std::int64_t row, const Blob& blob,
                                           const IndicatorFields& fields) {
    try {
        if (!writer_ || writer_->id() != row) {
            writer_.emplace(database_, row);
        }
        writer_->store(
            QByteArray(reinterpret_cast<const char*>(blob.data()), static_cast<qsizetype>(blob.size())),
            fields);
        return {};
    } catch (const std::exception& e) {
        return StoreResult::failed(e.what());
    }
}

KeptCurve keepUnstoredCurve(const std::filesystem::path& folder, std::int64_t row, const Blob& blob) {
    std::string text;
    for (const auto v : decodeCurve(blob).samples) {
        text += std::to_string(v) + "\n";
    }
    KeptCurve kept;
    kept.file =
        folder /
        ("Torvel_Study_" + std::to_string(row) + "_" +
         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")).toStdString() + ".txt");
    kept.problem = writeFileAtomically(kept.file, text);
    return kept;
}

}  // namespace torvel::acquisition::io
