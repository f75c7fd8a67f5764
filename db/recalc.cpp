#include "db/recalc.h"

#include <QSqlQuery>

#include <cstring>

#include "core/indicators.h"
#include "core/study_record.h"
#include "db/database.h"
#include "db/schema.h"
#include "db/studies.h"

namespace torvel::db {

namespace {
constexpr int kCommitEvery = 2000;  // rows per transaction: fast, and an interruption loses little

// Equal to the bit (0.0 and -0.0 differ), empty where the other is empty.
bool sameFields(const IndicatorFields& a, const IndicatorFields& b) {
    for (std::size_t k = 0; k < a.size(); ++k) {
        if (a[k].has_value() != b[k].has_value() ||
            (a[k] && std::memcmp(&*a[k], &*b[k], sizeof(double)) != 0)) {
            return false;
        }
    }
    return true;
}
}  // namespace

RecalcResult recalcStudies(const Database& db, const IndicatorSettings& settings, std::optional<qint64> id,
                           const std::function<void(int done, int total)>& progress) {
    RecalcResult result;
    const QString where = id ? QStringLiteral(" WHERE ID = ?") : QString();
    const int total = id ? 1 : db.scalar(QStringLiteral("SELECT count(*) FROM labdata")).toInt();
    QSqlQuery rows = db.prepare(QStringLiteral("SELECT ID, LABDATA, %1 FROM labdata%2 ORDER BY ID")
                                    .arg(indicatorColumnList(), where));
    if (id) {
        rows.addBindValue(*id);
    }
    Database::run(rows, "Чтение исследований");
    QSqlQuery write = StudyRepository::prepareIndicatorWrite(db);
    // Recalculated values can always be recalculated again: a power cut may take
    // the last batches (never the database's consistency), so their commits need
    // not wait for the disk. Stored points keep their full sync.
    db.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    struct RestoreSync {
        const Database& db;
        ~RestoreSync() {
            try {
                db.exec(QStringLiteral("PRAGMA synchronous=FULL"));
            } catch (...) {  // NOLINT: nothing more to do while unwinding
            }
        }
    } restore{db};

    IndicatorEngine engine([&settings] { return settings; });
    IndicatorCells cells;
    engine.setStoredDisplay(&cells);
    CurveBuffers buffers;
    int done = 0;
    auto transaction = std::make_unique<Database::Transaction>(db);
    while (rows.next()) {
        const qint64 studyId = rows.value(0).toLongLong();
        const QByteArray blob = rows.value(1).toByteArray();
        ++done;
        if (blob.size() < 2) {
            ++result.withoutSamples;
            result.notes
                << QStringLiteral("Исследование %1: нет отсчётов, показатели не пересчитаны").arg(studyId);
        } else {
            const auto curve = decodeCurve({reinterpret_cast<const std::uint8_t*>(blob.constData()),
                                            static_cast<std::size_t>(blob.size())});
            if (curve.truncated) {
                result.notes << QStringLiteral("Исследование %1: %2 отсчётов, пересчитаны первые %3")
                                    .arg(studyId)
                                    .arg(curve.storedCount)
                                    .arg(kMaxSamples);
            }
            cells.clear();
            IndicatorFields stored{};
            for (int k = 1; k <= kSlotCount; ++k) {
                if (const auto v = doubleFromDb(rows.value(1 + k))) {
                    stored[static_cast<std::size_t>(k - 1)] = v;
                    cells.showIndicator(k, *v);
                }
            }
            fillRecalcBuffers(curve, buffers);
            engine.SalcBasePokaz(buffers);
            const IndicatorFields fields = fieldsToStore(engine.state(), cells);
            // A row whose values do not change is not rewritten (the update would copy its curve too).
            if (!sameFields(fields, stored)) {
                StudyRepository::writeIndicators(write, studyId, fields);
            }
            ++result.recalculated;
        }
        if (done % kCommitEvery == 0) {
            transaction->commit();
            transaction = std::make_unique<Database::Transaction>(db);
        }
        if (progress) {
            progress(done, total);
        }
    }
    transaction->commit();
    if (id && done == 0) {
        throw DbError(QStringLiteral("Исследование %1 не найдено").arg(*id));
    }
    return result;
}

}  // namespace torvel::db
