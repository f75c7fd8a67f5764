#include "db/recalc.h"

#include <QSqlQuery>

#include <cstring>
#include <limits>
#include <vector>

#include "core/indicators.h"
#include "core/number_text.h"
#include "core/study_record.h"
#include "db/database.h"
#include "db/lis_queue.h"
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
    const QString where = id ? QStringLiteral(" AND ID = ?") : QString();
    const int total = id ? 1 : db.scalar(QStringLiteral("SELECT count(*) FROM labdata")).toInt();
    // Rows are read a batch at a time and written after it: a server connection
    // cannot write while it still streams a result, and memory stays bounded.
    QSqlQuery read =
        db.prepare(QStringLiteral("SELECT ID, LABDATA, %1 FROM labdata WHERE ID > ?%2 ORDER BY ID "
                                  "LIMIT %3")
                       .arg(indicatorColumnList(), where)
                       .arg(kCommitEvery));
    struct Row {
        qint64 id = 0;
        QByteArray blob;
        IndicatorFields stored{};
    };
    qint64 after = std::numeric_limits<qint64>::min();
    const auto nextBatch = [&] {
        read.bindValue(0, after);
        if (id) {
            read.bindValue(1, *id);
        }
        Database::run(read, "Чтение исследований");
        std::vector<Row> batch;
        while (read.next()) {
            Row r;
            r.id = read.value(0).toLongLong();
            r.blob = read.value(1).toByteArray();
            for (int k = 0; k < kSlotCount; ++k) {
                r.stored[static_cast<std::size_t>(k)] = doubleFromDb(read.value(2 + k));
            }
            batch.push_back(std::move(r));
        }
        read.finish();
        if (!batch.empty()) {
            after = batch.back().id;
        }
        return batch;
    };
    // Every field is written: a value whose point the pass does not reach becomes empty rather than
    // keeping what an earlier pass stored for it.
    QSqlQuery write = StudyRepository::prepareIndicatorWrite(db, FieldWrite::All);
    // Recalculated values can always be recalculated again: a power cut may take
    // the last batches (never the database's consistency), so their commits need
    // not wait for the disk. Stored points keep their full sync.
    db.setDurableCommits(false);
    struct RestoreSync {
        const Database& db;
        ~RestoreSync() {
            try {
                db.setDurableCommits(true);
            } catch (...) {  // NOLINT: nothing more to do while unwinding
            }
        }
    } restore{db};

    IndicatorEngine engine([&settings] { return settings; });
    IndicatorCells cells;
    engine.setStoredDisplay(&cells);
    CurveBuffers buffers;
    int done = 0;
    QVector<qint64> changed;  // of the batch: a queued one gets a LIS correction with its commit
    const auto recalcRow = [&](qint64 studyId, const QByteArray& blob, const IndicatorFields& stored) {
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
            for (int k = 1; k <= kSlotCount; ++k) {
                if (const auto v = stored[static_cast<std::size_t>(k - 1)]) {
                    cells.showIndicator(k, *v);
                }
            }
            fillRecalcBuffers(curve, buffers);
            engine.SalcBasePokaz(buffers);
            IndicatorFields fields = fieldsToStore(engine.state(), cells);
            // A value no measurement reaches (settings that divide by almost nothing) is not
            // stored: the field keeps what it held.
            std::vector<std::size_t> unfit;
            while (const auto bad = firstUnfitField(fields)) {
                result.notes << QStringLiteral(
                                    "Исследование %1: показатель %2 вне допустимых пределов (%3), "
                                    "не записан")
                                    .arg(studyId)
                                    .arg(QString::fromUtf8(slotInfo(static_cast<int>(*bad) + 1).designation))
                                    .arg(QString::fromStdString(generalText(*fields[*bad], ',')));
                fields[*bad].reset();
                unfit.push_back(*bad);
            }
            for (const auto k : unfit) {
                fields[k] = stored[k];
            }
            // A row whose values do not change is not rewritten (the update would copy its curve too).
            if (!sameFields(fields, stored)) {
                StudyRepository::writeIndicators(write, studyId, fields);
                changed << studyId;
            }
            ++result.recalculated;
        }
    };
    for (auto batch = nextBatch(); !batch.empty(); batch = nextBatch()) {
        Database::Transaction transaction(db);
        changed.clear();
        for (const Row& row : batch) {
            recalcRow(row.id, row.blob, row.stored);
            ++done;
            if (progress) {
                progress(done, total);
            }
        }
        (void)LisQueue(db).enqueueCorrectionIfKnown(changed);
        transaction.commit();
    }
    if (id && done == 0) {
        throw DbError(QStringLiteral("Исследование %1 не найдено").arg(*id));
    }
    return result;
}

}  // namespace torvel::db
