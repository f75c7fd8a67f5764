#include <QSqlQuery>

#include <set>
#include <thread>

#include "core/curve_file.h"
#include "db/backup.h"
#include "db/lis_queue.h"
#include "db/recalc.h"
#include "db/schema.h"
#include "db/studies.h"
#include "db/table_copy.h"
#include "db_test_support.h"

namespace torvel::db {
namespace {

using testing::at;
using testing::Backend;
using testing::backendName;
using State = LisQueue::State;
using std::chrono::seconds;

class LisQueueTest : public testing::DbTest {};

const QString kA = QStringLiteral("ws-a");
const QString kB = QStringLiteral("ws-b");

QByteArray queueTestCurve() {
    const auto read = readCurveFile(TORVEL_EXAMPLES "/worked-curve.txt");
    const auto blob = encodeCurve(read.curve.samples);
    return {reinterpret_cast<const char*>(blob.data()), static_cast<qsizetype>(blob.size())};
}

// A stored study of patient 1 whose indicators a recalculation changes.
qint64 staleStudy(const Database& db, const char* start) {
    Study s;
    s.NN = 1;
    s.DATAI = at(start);
    s.KP = 0;
    s.LABDATA = queueTestCurve();
    s.D[8] = 99.0;
    return StudyRepository(db).insert(s);
}

QVector<int> versionsOf(const LisQueue& queue, qint64 study) {
    QVector<int> versions;
    for (const auto& e : queue.list()) {
        if (e.studyId == study) {
            versions << e.version;
        }
    }
    return versions;
}

TEST_P(LisQueueTest, QueueNumbersVersionsWithStableMessageIds) {
    const LisQueue queue(*db);
    EXPECT_FALSE(queue.stateOfStudy(7).has_value());
    const auto first = queue.enqueue(7);
    const auto second = queue.enqueue(7);
    const auto other = queue.enqueue(12);
    EXPECT_EQ(first.version, 1);
    EXPECT_EQ(second.version, 2);
    EXPECT_EQ(other.version, 1);
    EXPECT_EQ(first.messageId, QStringLiteral("7-1"));
    EXPECT_EQ(second.messageId, QStringLiteral("7-2"));
    EXPECT_EQ(other.messageId, QStringLiteral("12-1"));

    const auto entries = queue.list();
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0].id, first.id);
    EXPECT_EQ(entries[1].messageId, second.messageId);
    EXPECT_EQ(entries[2].studyId, 12);
    for (const auto& e : entries) {
        EXPECT_EQ(e.state, State::Waiting);
        EXPECT_EQ(e.attempts, 0);
        EXPECT_FALSE(e.nextAttempt.isValid());  // due at once
        EXPECT_TRUE(e.created.isValid());
        EXPECT_TRUE(e.claimedBy.isEmpty());
    }
    EXPECT_EQ(queue.stateOfStudy(7), State::Waiting);
    const auto c = queue.counts();
    EXPECT_EQ(c.waiting, 3);
    EXPECT_EQ(c.sent + c.failed, 0);
    EXPECT_TRUE(c.lastError.isEmpty());

    // Inside a caller's transaction: rolled back with it.
    {
        Database::Transaction t(*db);
        (void)queue.enqueue(30);
    }
    EXPECT_FALSE(queue.stateOfStudy(30).has_value());
    EXPECT_EQ(queue.enqueueCorrectionIfKnown({7, 12, 30}), 2);
    EXPECT_EQ(versionsOf(queue, 7), (QVector<int>{1, 2, 3}));
    EXPECT_EQ(versionsOf(queue, 12), (QVector<int>{1, 2}));
    EXPECT_TRUE(versionsOf(queue, 30).isEmpty());
}

TEST_P(LisQueueTest, QueueSendsVersionsInOrderAndKeepsFailures) {
    const LisQueue queue(*db);
    const QDateTime t0 = at("2024-03-01 10:00:00");
    const auto v1 = queue.enqueue(5);
    (void)queue.enqueue(5);
    const auto claimed = queue.claimNext(kA, t0, seconds(60));
    ASSERT_TRUE(claimed.has_value());
    EXPECT_EQ(claimed->id, v1.id);
    EXPECT_EQ(claimed->claimedBy, kA);
    EXPECT_EQ(claimed->claimedUntil, t0.addSecs(60));
    EXPECT_FALSE(claimed->correction);
    // Version 2 waits while version 1 is not through.
    EXPECT_FALSE(queue.claimNext(kB, t0, seconds(60)).has_value());

    queue.markFailed(v1.id, QStringLiteral("нет ответа"), t0.addSecs(30), t0);
    auto e = queue.list().front();
    EXPECT_EQ(e.state, State::Waiting);
    EXPECT_EQ(e.attempts, 1);
    EXPECT_EQ(e.lastError, QStringLiteral("нет ответа"));
    EXPECT_TRUE(e.claimedBy.isEmpty());
    EXPECT_FALSE(queue.claimNext(kA, t0.addSecs(29), seconds(60)).has_value());
    ASSERT_EQ(queue.claimNext(kA, t0.addSecs(30), seconds(60))->id, v1.id);

    queue.markRejected(v1.id, QStringLiteral("AE: неизвестный пациент"), t0.addSecs(31));
    EXPECT_EQ(queue.stateOfStudy(5), State::Waiting);  // the newest version
    EXPECT_EQ(queue.list().front().state, State::Failed);
    auto c = queue.counts();
    EXPECT_EQ(c.failed, 1);
    EXPECT_EQ(c.waiting, 1);
    EXPECT_EQ(c.lastError, QStringLiteral("AE: неизвестный пациент"));

    // A rejected version holds nothing up; only a retry sends it again.
    const auto v2 = queue.claimNext(kA, t0.addSecs(40), seconds(60));
    ASSERT_TRUE(v2.has_value());
    EXPECT_EQ(v2->version, 2);
    EXPECT_FALSE(v2->correction);  // nothing was acknowledged before it
    queue.markSent(v2->id, t0.addSecs(41));
    EXPECT_FALSE(queue.claimNext(kA, t0.addSecs(42), seconds(60)).has_value());
    EXPECT_EQ(queue.retryAll(t0.addSecs(50)), 1);
    const auto again = queue.claimNext(kB, t0.addSecs(50), seconds(60));
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->id, v1.id);
    EXPECT_EQ(again->attempts, 2);
    EXPECT_EQ(again->messageId, QStringLiteral("5-1"));
    queue.markSent(again->id, t0.addSecs(51));
    c = queue.counts();
    EXPECT_EQ(c.sent, 2);
    EXPECT_EQ(c.waiting + c.failed, 0);
    EXPECT_TRUE(c.lastError.isEmpty());
    EXPECT_EQ(queue.stateOfStudy(5), State::Sent);
    EXPECT_EQ(queue.list().front().sentAt, t0.addSecs(51));

    // A later version after an acknowledged one is a correction; failing an acknowledged entry
    // (its lease had ended elsewhere) leaves it acknowledged.
    (void)queue.enqueue(5);
    const auto v3 = queue.claimNext(kA, t0.addSecs(60), seconds(60));
    ASSERT_TRUE(v3.has_value());
    EXPECT_TRUE(v3->correction);
    queue.markFailed(v1.id, QStringLiteral("обрыв связи"), t0.addSecs(90), t0.addSecs(61));
    EXPECT_EQ(queue.list().front().state, State::Sent);

    // A retry makes a waiting entry with a later attempt due at once.
    queue.markFailed(v3->id, QStringLiteral("обрыв связи"), t0.addSecs(3600), t0.addSecs(62));
    EXPECT_FALSE(queue.claimNext(kA, t0.addSecs(63), seconds(60)).has_value());
    EXPECT_EQ(queue.retryAll(t0.addSecs(63)), 1);
    EXPECT_EQ(queue.claimNext(kA, t0.addSecs(63), seconds(60))->id, v3->id);
}

TEST_P(LisQueueTest, QueueClaimOfAnotherWorkstationHoldsUntilItsLeaseEnds) {
    const auto other = Database::open(address_);
    const LisQueue a(*db);
    const LisQueue b(*other);
    const QDateTime t0 = at("2024-03-01 10:00:00");
    const auto entry = a.enqueue(9);
    ASSERT_EQ(a.claimNext(kA, t0, seconds(60))->id, entry.id);
    EXPECT_FALSE(b.claimNext(kB, t0.addSecs(59), seconds(60)).has_value());
    const auto taken = b.claimNext(kB, t0.addSecs(60), seconds(60));
    ASSERT_TRUE(taken.has_value());
    EXPECT_EQ(taken->id, entry.id);
    EXPECT_EQ(taken->claimedBy, kB);
    EXPECT_FALSE(a.claimNext(kA, t0.addSecs(61), seconds(60)).has_value());

    // A workstation that starts again takes up its own claims at once, never another's.
    EXPECT_EQ(a.releaseClaimsOf(kA), 0);
    EXPECT_FALSE(a.claimNext(kA, t0.addSecs(62), seconds(60)).has_value());
    EXPECT_EQ(b.releaseClaimsOf(kB), 1);
    const auto again = a.claimNext(kA, t0.addSecs(62), seconds(60));
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->id, entry.id);
}

// Two workstations draining one queue at the same time each get their own entries.
TEST_P(LisQueueTest, QueueTwoWorkstationsNeverClaimTheSameEntry) {
    constexpr int kEntries = 40;
    for (int i = 1; i <= kEntries; ++i) {
        (void)LisQueue(*db).enqueue(i);
    }
    const QDateTime t0 = at("2024-03-01 10:00:00");
    std::vector<qint64> got[2];
    std::string errors[2];
    const auto drain = [&](int k) {
        try {
            const auto own = Database::open(address_);
            const LisQueue queue(*own);
            const QString name = k == 0 ? kA : kB;
            while (const auto e = queue.claimNext(name, t0, seconds(600))) {
                got[k].push_back(e->id);
            }
        } catch (const std::exception& e) {
            errors[k] = e.what();
        }
    };
    std::thread first(drain, 0);
    std::thread second(drain, 1);
    first.join();
    second.join();
    EXPECT_EQ(errors[0], "");
    EXPECT_EQ(errors[1], "");
    std::set<qint64> all(got[0].begin(), got[0].end());
    all.insert(got[1].begin(), got[1].end());
    EXPECT_EQ(all.size(), got[0].size() + got[1].size()) << "an entry was claimed twice";
    EXPECT_EQ(static_cast<int>(all.size()), kEntries);
}

// A recalculation, a new period or a new date queue a correction of a study that was queued
// before, in the transaction of the change; never of one that was not, nor for no change.
TEST_P(LisQueueTest, QueueGetsCorrectionsOnlyForQueuedStudiesThatChange) {
    const StudyRepository studies(*db);
    const LisQueue queue(*db);
    const qint64 queued = staleStudy(*db, "2020-01-01 10:00:00");
    const qint64 plain = staleStudy(*db, "2020-01-02 10:00:00");
    (void)queue.enqueue(queued);

    recalcStudies(*db, IndicatorSettings{});
    EXPECT_EQ(versionsOf(queue, queued), (QVector<int>{1, 2}));
    recalcStudies(*db, IndicatorSettings{});  // nothing changes this time
    EXPECT_EQ(versionsOf(queue, queued), (QVector<int>{1, 2}));

    studies.setPeriod(queued, 3);
    studies.setPeriod(queued, 3);
    studies.setDate(queued, at("2020-01-05 10:00:00"));
    studies.setDate(queued, at("2020-01-05 10:00:00"));
    EXPECT_EQ(versionsOf(queue, queued), (QVector<int>{1, 2, 3, 4}));
    EXPECT_EQ(studies.get(queued)->KP, 3);

    studies.setPeriod(plain, 4);
    studies.setDate(plain, at("2020-01-06 10:00:00"));
    EXPECT_FALSE(queue.stateOfStudy(plain).has_value());
    EXPECT_EQ(studies.get(plain)->KP, 4);
    EXPECT_THROW(studies.setPeriod(plain + 1000, 1), DbError);
    EXPECT_THROW(studies.setDate(plain + 1000, at("2020-01-06 10:00:00")), DbError);

    const auto states = queue.statesOfPatient(1);
    EXPECT_EQ(states.size(), 1);
    EXPECT_EQ(states.value(queued), State::Waiting);
}

TEST_P(LisQueueTest, QueueTakesAFinishedStudyInTheTransactionThatFinishesIt) {
    const StudyRepository studies(*db);
    const LisQueue queue(*db);
    const QByteArray blob("\xF4\x01\xF4\x01", 4);
    IndicatorFields fields{};
    fields[0] = 500.0;
    const qint64 sent = studies.create(1, at("2020-01-01 10:00:00"), 0);
    const qint64 kept = studies.create(1, at("2020-01-01 11:00:00"), 0);
    studies.finishStudy(sent, blob, fields, true);
    studies.finishStudy(kept, blob, fields, false);
    EXPECT_EQ(studies.get(sent)->LABDATA, blob);
    EXPECT_EQ(studies.get(kept)->D[0], 500.0);
    EXPECT_EQ(versionsOf(queue, sent), QVector<int>{1});
    EXPECT_FALSE(queue.stateOfStudy(kept).has_value());
    EXPECT_THROW(studies.finishStudy(kept + 1000, blob, fields, true), DbError);
    EXPECT_FALSE(queue.stateOfStudy(kept + 1000).has_value());  // rolled back with the point

    Study whole;
    whole.NN = 1;
    whole.DATAI = at("2020-01-01 12:00:00");
    whole.LABDATA = blob;
    EXPECT_EQ(queue.stateOfStudy(studies.insertWhole(whole, true)), State::Waiting);
    EXPECT_FALSE(queue.stateOfStudy(studies.insertWhole(whole)).has_value());
}

// A database of the version before the queue gets it when opened; a copy takes the queue along,
// and a copy from a source without one leaves it empty.
TEST_P(LisQueueTest, QueueComesWithAnUpgradeAndGoesWithACopy) {
    (void)LisQueue(*db).enqueue(3);
    db->exec(QStringLiteral("DROP TABLE lisqueue"));
    writeSchemaVersion(*db, 2);
    reopen();
    EXPECT_EQ(readSchemaVersion(*db), kSchemaVersion);
    EXPECT_TRUE(LisQueue(*db).list().isEmpty());
    const auto entry = LisQueue(*db).enqueue(3);

    const QString copy = path(QStringLiteral("copy.db"));
    copyDatabase(*db, copy);
    {
        const auto copied = Database::open(copy, Database::Mode::OpenExisting);
        const auto entries = LisQueue(*copied).list();
        ASSERT_EQ(entries.size(), 1);
        EXPECT_EQ(entries[0].id, entry.id);
        EXPECT_EQ(entries[0].messageId, entry.messageId);
        // The numbering goes on above the copied rows.
        EXPECT_GT(LisQueue(*copied).enqueue(4).id, entry.id);
    }

    const QString older = path(QStringLiteral("older.db"));
    {
        const auto old = Database::open(older);
        old->exec(QStringLiteral("DROP TABLE lisqueue"));
        writeSchemaVersion(*old, 2);
    }
    const auto source = Database::open(older, Database::Mode::ReadOnly);
    Database::Transaction t(*db);
    copyAllRows(*source, *db);
    t.commit();
    EXPECT_TRUE(LisQueue(*db).list().isEmpty());
}

TORVEL_ON_BOTH_BACKENDS(LisQueueTest);

}  // namespace
}  // namespace torvel::db
