#include "db/lis_queue.h"

#include <QSqlQuery>
#include <QStringList>

#include "db/database.h"

namespace torvel::db {

namespace {

// Rows per statement when corrections are queued for many studies at once.
constexpr int kQueueIdsPerStatement = 500;
// Rounds of candidates a claim tries when other workstations take them first.
constexpr int kQueueClaimRounds = 4;
constexpr int kQueueCandidates = 8;

LisQueue::State queueStateOf(const QVariant& v) {
    const QString s = v.toString();
    if (s == QLatin1String("sent")) {
        return LisQueue::State::Sent;
    }
    return s == QLatin1String("failed") ? LisQueue::State::Failed : LisQueue::State::Waiting;
}

QVariant queueTime(const QDateTime& t) {
    return toDb(t.isValid() ? t.toUTC() : t);
}

// The columns queueEntryOf reads, for a table aliased `q`.
const QString kQueueColumns = QStringLiteral(
    "q.id, q.study, q.version, q.message_id, q.state, q.attempts, q.next_attempt, q.last_error, "
    "q.claimed_by, q.claimed_until, q.created, q.sent_at, q.failed_at, "
    "CASE WHEN EXISTS (SELECT 1 FROM lisqueue o WHERE o.study = q.study AND o.version < q.version "
    "AND o.state = 'sent') THEN 1 ELSE 0 END");

LisQueue::Entry queueEntryOf(const QSqlQuery& q) {
    LisQueue::Entry e;
    e.id = q.value(0).toLongLong();
    e.studyId = q.value(1).toLongLong();
    e.version = q.value(2).toInt();
    e.messageId = q.value(3).toString();
    e.state = queueStateOf(q.value(4));
    e.attempts = q.value(5).toInt();
    e.nextAttempt = dateTimeFromDb(q.value(6));
    e.lastError = textFromDb(q.value(7));
    e.claimedBy = textFromDb(q.value(8));
    e.claimedUntil = dateTimeFromDb(q.value(9));
    e.created = dateTimeFromDb(q.value(10));
    e.sentAt = dateTimeFromDb(q.value(11));
    e.failedAt = dateTimeFromDb(q.value(12));
    e.correction = q.value(13).toInt() != 0;
    return e;
}

// Waiting, due at the first parameter, unclaimed or with its lease ended at the second, and
// no older version of its study still waiting (versions go out in order).
const QString kQueueClaimable = QStringLiteral(
    "state = 'waiting' AND (next_attempt IS NULL OR next_attempt <= ?) AND "
    "(claimed_until IS NULL OR claimed_until <= ?) AND NOT EXISTS (SELECT 1 FROM lisqueue o "
    "WHERE o.study = lisqueue.study AND o.version < lisqueue.version AND o.state = 'waiting')");

void runQueueUpdate(const Database& db, const QString& sql, const QVariantList& values) {
    QSqlQuery& q = db.cached(sql);
    for (int i = 0; i < values.size(); ++i) {
        q.bindValue(i, values[i]);
    }
    Database::run(q, "Не удалось изменить очередь ЛИС");
}

}  // namespace

LisQueue::Entry LisQueue::enqueue(qint64 studyId) const {
    QSqlQuery& last =
        db_.cached(QStringLiteral("SELECT COALESCE(max(version), 0) FROM lisqueue WHERE study = ?"));
    last.bindValue(0, studyId);
    Database::run(last, "Чтение очереди ЛИС");
    Entry e;
    e.studyId = studyId;
    e.version = (last.next() ? last.value(0).toInt() : 0) + 1;
    last.finish();
    e.messageId = QStringLiteral("%1-%2").arg(studyId).arg(e.version);
    e.created = QDateTime::currentDateTimeUtc();
    // Two workstations queuing the same study at the same moment: the second fails on
    // the unique version rather than sending one version twice.
    QSqlQuery& insert = db_.cached(
        QStringLiteral("INSERT INTO lisqueue (study, version, message_id, state, attempts, created) "
                       "VALUES (?, ?, ?, 'waiting', 0, ?) RETURNING id"));
    insert.bindValue(0, studyId);
    insert.bindValue(1, e.version);
    insert.bindValue(2, e.messageId);
    insert.bindValue(3, queueTime(e.created));
    Database::run(insert, "Не удалось поставить исследование в очередь ЛИС");
    e.id = insert.next() ? insert.value(0).toLongLong() : 0;
    insert.finish();
    e.created = dateTimeFromDb(queueTime(e.created));  // as stored: whole seconds
    return e;
}

int LisQueue::enqueueCorrectionIfKnown(const QVector<qint64>& studyIds) const {
    int queued = 0;
    const QVariant created = queueTime(QDateTime::currentDateTimeUtc());
    for (qsizetype from = 0; from < studyIds.size(); from += kQueueIdsPerStatement) {
        QStringList ids;
        for (const qint64 id : studyIds.mid(from, kQueueIdsPerStatement)) {
            ids << QString::number(id);
        }
        QSqlQuery q = db_.prepare(
            QStringLiteral("INSERT INTO lisqueue (study, version, message_id, state, attempts, created) "
                           "SELECT study, max(version) + 1, CAST(study AS TEXT) || '-' || "
                           "CAST(max(version) + 1 AS TEXT), 'waiting', 0, CAST(? AS TEXT) "
                           "FROM lisqueue WHERE study IN (%1) GROUP BY study")
                .arg(ids.join(QLatin1Char(','))));
        q.addBindValue(created);
        Database::run(q, "Не удалось поставить исправление в очередь ЛИС");
        queued += q.numRowsAffected();
    }
    return queued;
}

std::optional<LisQueue::Entry> LisQueue::claimNext(const QString& workstation, const QDateTime& now,
                                                   std::chrono::seconds lease) const {
    const QVariant at = queueTime(now);
    const QVariant until = queueTime(now.addSecs(lease.count()));
    for (int round = 0; round < kQueueClaimRounds; ++round) {
        QSqlQuery& candidates =
            db_.cached(QStringLiteral("SELECT id FROM lisqueue WHERE %1 ORDER BY id LIMIT %2")
                           .arg(kQueueClaimable)
                           .arg(kQueueCandidates));
        candidates.bindValue(0, at);
        candidates.bindValue(1, at);
        Database::run(candidates, "Чтение очереди ЛИС");
        QVector<qint64> ids;
        while (candidates.next()) {
            ids << candidates.value(0).toLongLong();
        }
        candidates.finish();
        if (ids.isEmpty()) {
            return std::nullopt;
        }
        // The conditions again, on the row as it is now: whoever changed it first wins.
        QSqlQuery& claim = db_.cached(
            QStringLiteral("UPDATE lisqueue SET claimed_by = ?, claimed_until = ? WHERE id = ? AND %1")
                .arg(kQueueClaimable));
        for (const qint64 id : ids) {
            claim.bindValue(0, workstation);
            claim.bindValue(1, until);
            claim.bindValue(2, id);
            claim.bindValue(3, at);
            claim.bindValue(4, at);
            Database::run(claim, "Не удалось изменить очередь ЛИС");
            if (claim.numRowsAffected() == 1) {
                QSqlQuery& read =
                    db_.cached(QStringLiteral("SELECT %1 FROM lisqueue q WHERE q.id = ?").arg(kQueueColumns));
                read.bindValue(0, id);
                Database::run(read, "Чтение очереди ЛИС");
                std::optional<Entry> e;
                if (read.next()) {
                    e = queueEntryOf(read);
                }
                read.finish();
                return e;
            }
        }
    }
    return std::nullopt;
}

int LisQueue::releaseClaimsOf(const QString& workstation) const {
    QSqlQuery& q =
        db_.cached(QStringLiteral("UPDATE lisqueue SET claimed_by = NULL, claimed_until = NULL WHERE "
                                  "claimed_by = ? AND state = 'waiting'"));
    q.bindValue(0, workstation);
    Database::run(q, "Не удалось изменить очередь ЛИС");
    return q.numRowsAffected();
}

void LisQueue::markSent(qint64 id, const QDateTime& at) const {
    runQueueUpdate(db_,
                   QStringLiteral("UPDATE lisqueue SET state = 'sent', sent_at = ?, claimed_by = NULL, "
                                  "claimed_until = NULL, next_attempt = NULL WHERE id = ?"),
                   {queueTime(at), id});
}

void LisQueue::markFailed(qint64 id, const QString& error, const QDateTime& nextAttempt,
                          const QDateTime& at) const {
    runQueueUpdate(db_,
                   QStringLiteral("UPDATE lisqueue SET attempts = attempts + 1, last_error = ?, "
                                  "next_attempt = ?, failed_at = ?, claimed_by = NULL, claimed_until = NULL "
                                  "WHERE id = ? AND state = 'waiting'"),
                   {toDb(error), queueTime(nextAttempt), queueTime(at), id});
}

void LisQueue::markRejected(qint64 id, const QString& error, const QDateTime& at) const {
    runQueueUpdate(db_,
                   QStringLiteral("UPDATE lisqueue SET state = 'failed', attempts = attempts + 1, "
                                  "last_error = ?, failed_at = ?, claimed_by = NULL, claimed_until = NULL "
                                  "WHERE id = ?"),
                   {toDb(error), queueTime(at), id});
}

int LisQueue::retryAll(const QDateTime& now) const {
    QSqlQuery q = db_.prepare(
        QStringLiteral("UPDATE lisqueue SET state = 'waiting', next_attempt = ? WHERE state = 'failed' OR "
                       "(state = 'waiting' AND next_attempt > ?)"));
    q.addBindValue(queueTime(now));
    q.addBindValue(queueTime(now));
    Database::run(q, "Не удалось изменить очередь ЛИС");
    return q.numRowsAffected();
}

QVector<LisQueue::Entry> LisQueue::list() const {
    QSqlQuery q = db_.prepare(QStringLiteral("SELECT %1 FROM lisqueue q ORDER BY q.id").arg(kQueueColumns));
    Database::run(q, "Чтение очереди ЛИС");
    QVector<Entry> entries;
    while (q.next()) {
        entries << queueEntryOf(q);
    }
    return entries;
}

LisQueue::Counts LisQueue::counts() const {
    Counts c;
    QSqlQuery q = db_.prepare(QStringLiteral("SELECT state, count(*) FROM lisqueue GROUP BY state"));
    Database::run(q, "Чтение очереди ЛИС");
    while (q.next()) {
        const int n = q.value(1).toInt();
        switch (queueStateOf(q.value(0))) {
            case State::Sent:
                c.sent = n;
                break;
            case State::Failed:
                c.failed = n;
                break;
            case State::Waiting:
                c.waiting = n;
                break;
        }
    }
    q.finish();
    QSqlQuery last = db_.prepare(
        QStringLiteral("SELECT last_error FROM lisqueue WHERE state <> 'sent' AND last_error IS NOT NULL "
                       "ORDER BY failed_at DESC, id DESC LIMIT 1"));
    Database::run(last, "Чтение очереди ЛИС");
    if (last.next()) {
        c.lastError = textFromDb(last.value(0));
    }
    return c;
}

std::optional<LisQueue::State> LisQueue::stateOfStudy(qint64 studyId) const {
    QSqlQuery& q = db_.cached(
        QStringLiteral("SELECT state FROM lisqueue WHERE study = ? ORDER BY version DESC LIMIT 1"));
    q.bindValue(0, studyId);
    Database::run(q, "Чтение очереди ЛИС");
    std::optional<State> state;
    if (q.next()) {
        state = queueStateOf(q.value(0));
    }
    q.finish();
    return state;
}

QHash<qint64, LisQueue::State> LisQueue::statesOfPatient(qint64 NN) const {
    QSqlQuery q = db_.prepare(QStringLiteral(
        "SELECT q.study, q.state FROM lisqueue q JOIN labdata l ON l.ID = q.study WHERE l.NN = ? "
        "ORDER BY q.study, q.version"));
    q.addBindValue(NN);
    Database::run(q, "Чтение очереди ЛИС");
    QHash<qint64, State> states;
    while (q.next()) {
        states.insert(q.value(0).toLongLong(), queueStateOf(q.value(1)));  // the newest version last
    }
    return states;
}

}  // namespace torvel::db
