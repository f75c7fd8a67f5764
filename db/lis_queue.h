// The durable outbound queue to the laboratory information system (LIS): one row
// per version of a study to send. A study is queued in the transaction that
// finishes it (version 1) and again, as a correction, in the transaction that
// recalculates it or changes its period or date (versions 2, 3, ...). A row leaves
// the "waiting" state only when the LIS acknowledged it (or rejected it for good),
// so a crash, a dropped link or a LIS that is down loses nothing.
//
// The row carries no message: the sender builds it from the study as stored when
// it is sent, so every version sends the study's current values.
//
// Several workstations on one server share the queue: an entry is claimed for a
// lease before it is sent, and a claim is a conditional UPDATE, so two workstations
// never hold the same entry at once. Versions of one study are sent in order: a
// version waits while an older one of the same study is waiting. A lease should
// outlast a send with its timeouts: should it end during one, another workstation
// may send the same version again, under the same message id, which the LIS
// recognises as a repeat.
//
// The queue goes with a whole-database copy (see copyAllRows); a merge adds
// studies under new numbers and queues none of them.
//
// All times are UTC.
#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QVector>

#include <chrono>
#include <optional>

namespace torvel::db {

class Database;

class LisQueue {
  public:
    // "waiting": to be sent (again, after a failed attempt, once next attempt is due);
    // "sent": acknowledged by the LIS; "failed": rejected by the LIS (AE/AR), waits for a person.
    enum class State { Waiting, Sent, Failed };

    struct Entry {
        qint64 id = 0;
        qint64 studyId = 0;
        int version = 0;    // 1 for the first result, 2.. for corrections
        QString messageId;  // "<studyId>-<version>": the same for every retry of this version
        State state = State::Waiting;
        int attempts = 0;        // failed attempts so far
        QDateTime nextAttempt;   // invalid: due at once
        QString lastError;       // empty when none
        QString claimedBy;       // workstation of the current claim, empty when none
        QDateTime claimedUntil;  // end of the claim's lease
        QDateTime created;
        QDateTime sentAt;         // when the LIS acknowledged it
        QDateTime failedAt;       // the last failed attempt or rejection
        bool correction = false;  // an earlier version of the study was acknowledged
    };

    struct Counts {
        int sent = 0;
        int waiting = 0;    // retries included
        int failed = 0;     // rejected, waiting for a person
        QString lastError;  // of the entry not sent that failed last; empty when none
    };

    explicit LisQueue(const Database& db) : db_(db) {}

    // Queues the next version of the study (1 for the first), due at once. Runs in
    // the caller's transaction when there is one. Throws DbError.
    Entry enqueue(qint64 studyId) const;
    // Queues a correction of each study that was ever queued (in any state); the others
    // are left alone. One statement per few hundred studies; runs in the caller's
    // transaction when there is one. Returns how many were queued. Throws DbError.
    int enqueueCorrectionIfKnown(const QVector<qint64>& studyIds) const;
    bool enqueueCorrectionIfKnown(qint64 studyId) const {
        return enqueueCorrectionIfKnown(QVector<qint64>{studyId}) == 1;
    }

    // Claims the oldest entry that is due at `now`, whose claim (if any) has expired
    // and that has no older waiting version of its study, for `workstation` until
    // now + lease. Nothing when no entry is due. Run it outside a transaction: the
    // claim is committed on return, and no other connection gets the same entry
    // until the lease ends or the entry is marked. Throws DbError.
    [[nodiscard]] std::optional<Entry> claimNext(const QString& workstation, const QDateTime& now,
                                                 std::chrono::seconds lease) const;
    // The LIS acknowledged the entry: it is sent, its claim released.
    void markSent(qint64 id, const QDateTime& at = QDateTime::currentDateTimeUtc()) const;
    // An attempt failed (no answer, link down): one more attempt counted, the error kept,
    // the claim released; still waiting, due at `nextAttempt`. An entry that is no longer
    // waiting (acknowledged meanwhile through another workstation) is left as it is.
    void markFailed(qint64 id, const QString& error, const QDateTime& nextAttempt,
                    const QDateTime& at = QDateTime::currentDateTimeUtc()) const;
    // The LIS rejected the entry (AE/AR): failed with the LIS's error, claim released;
    // only retryAll() sends it again.
    void markRejected(qint64 id, const QString& error,
                      const QDateTime& at = QDateTime::currentDateTimeUtc()) const;
    // The claims `workstation` holds are released: a program that was killed in the middle of a
    // send takes its entries up again when it starts, instead of waiting for their leases to end.
    // Only a program's own name may be given (no other process may be sending under it).
    // Returns how many were released.
    int releaseClaimsOf(const QString& workstation) const;
    // Every rejected entry, and every waiting one that waits for a later retry, is due at
    // `now` (attempts are kept). Returns how many changed.
    int retryAll(const QDateTime& now) const;

    // Every entry, oldest first.
    [[nodiscard]] QVector<Entry> list() const;
    [[nodiscard]] Counts counts() const;
    // The state of the study's newest version; nothing when it was never queued.
    [[nodiscard]] std::optional<State> stateOfStudy(qint64 studyId) const;
    // The same for each queued study of a patient (one query for a study list).
    [[nodiscard]] QHash<qint64, State> statesOfPatient(qint64 NN) const;

  private:
    const Database& db_;
};

}  // namespace torvel::db
