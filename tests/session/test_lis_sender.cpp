// The sender against a LIS in the test process: what the LIS answers (or fails to) decides
// each queue entry's state, the queue drains once the LIS is there, and two workstations on
// one database never both deliver a study.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "db/classifier.h"
#include "db/database.h"
#include "db/lis_queue.h"
#include "db/norms.h"
#include "db/patients.h"
#include "db/studies.h"
#include "lis/base64.h"
#include "lis/lis_texts.h"
#include "session/lis_sender.h"
#include "session/lis_study_source.h"
#include "session/lis_texts.h"
#include "tests/support/fake_lis.h"
#include "tests/support/pg_server.h"

namespace torvel::session {
namespace {

using testing::FakeLis;
using Answer = FakeLis::Answer;
constexpr int kLisWait = 20000;  // a bound for a hang, not a pace: the tests wait on state

class LisSenderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        db = db::Database::open(dir.filePath(QStringLiteral("Torvel_Base.db")));
        db::Patient p;
        p.F = QStringLiteral("Иванова");
        p.I = QStringLiteral("Мария");
        p.NIB = QStringLiteral("2024/17");
        p.DATAR = QDateTime(QDate(1961, 4, 12), QTime(0, 0));
        patient = db::PatientRepository(*db).insert(p);
        settings.enabled = true;
        settings.replySeconds = 1;
    }

    // A finished study, queued as the end of a run queues it.
    qint64 finishedStudy() { return finishedStudyIn(*db, patient); }
    static qint64 finishedStudyIn(const db::Database& database, qint64 nn) {
        const db::StudyRepository studies(database);
        const qint64 id = studies.create(nn, QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)), 0);
        IndicatorFields fields{};
        fields[0] = 12.5;
        fields[7] = 48.0;
        studies.finishStudy(id, QByteArray(1200, '\x01'), fields, true);
        return id;
    }

    std::unique_ptr<LisSender> sender(db::Database& database, const QString& workstation) {
        auto s = std::make_unique<LisSender>(database, settings, workstation);
        s->setTimings({std::chrono::milliseconds(50), std::chrono::milliseconds(50)});
        return s;
    }

    void useLis(const FakeLis& lis, LisSettings::Protocol protocol = LisSettings::Protocol::Hl7) {
        settings.protocol = protocol;
        settings.port = lis.port();
    }

    [[nodiscard]] db::LisQueue::Entry entryOf(qint64 study) const {
        for (const auto& e : db::LisQueue(*db).list()) {
            if (e.studyId == study) {
                return e;
            }
        }
        return {};
    }

    // Two workstations, each with its own connection to one database, drain one queue. No ACK is lost
    // here, so each message must arrive exactly once: a second delivery would mean both claimed it.
    void twoWorkstationsDrain(db::Database& here, db::Database& there, qint64 nn) {
        FakeLis lis(FakeLis::Protocol::Hl7);
        ASSERT_TRUE(lis.listen());
        useLis(lis);
        constexpr int kStudies = 30;
        for (int i = 0; i < kStudies; ++i) {
            finishedStudyIn(here, nn);
        }
        const auto a = sender(here, QStringLiteral("ws-a"));
        const auto b = sender(there, QStringLiteral("ws-b"));
        a->start();
        b->start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return a->state().sent == kStudies; }, kLisWait));
        EXPECT_EQ(static_cast<int>(lis.received.size()), kStudies);
        for (const auto& [id, count] : lis.received) {
            EXPECT_EQ(count, 1) << id;
        }
        EXPECT_EQ(lis.totalAcknowledged(), kStudies);
    }

    QTemporaryDir dir;
    std::unique_ptr<db::Database> db;
    qint64 patient = 0;
    LisSettings settings;
};

// Either protocol, on a connection kept open or on one per message (closed right after the message's
// last byte, which must still reach the LIS: for ASTM it is the EOT that completes the message).
TEST_F(LisSenderTest, AFinishedStudyIsAcknowledgedOnceOverEitherProtocol) {
    for (const auto& [protocol, persistent] :
         {std::pair{FakeLis::Protocol::Hl7, true}, std::pair{FakeLis::Protocol::Hl7, false},
          std::pair{FakeLis::Protocol::Astm, true}, std::pair{FakeLis::Protocol::Astm, false}}) {
        SCOPED_TRACE(std::string(protocol == FakeLis::Protocol::Hl7 ? "HL7" : "ASTM") +
                     (persistent ? ", persistent" : ", one connection per message"));
        settings.persistent = persistent;
        FakeLis lis(protocol);
        ASSERT_TRUE(lis.listen());
        useLis(lis,
               protocol == FakeLis::Protocol::Hl7 ? LisSettings::Protocol::Hl7 : LisSettings::Protocol::Astm);
        const qint64 study = finishedStudy();
        const auto s = sender(*db, QStringLiteral("ws"));
        QSignalSpy changed(s.get(), &LisSender::stateChanged);
        EXPECT_EQ(s->studyState(study), LisStudyState::Waiting);
        s->start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return s->studyState(study) == LisStudyState::Sent; }, kLisWait));
        EXPECT_GE(changed.count(), 1);
        const std::string id = entryOf(study).messageId.toStdString();
        // ASTM: the last frame's ACK ends our side before the LIS has read the EOT after it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return lis.received.count(id) == 1; }, kLisWait));
        EXPECT_EQ(lis.received[id], 1);
        EXPECT_EQ(lis.acknowledged[id], 1);
        // What arrived is the study as stored: the patient's case-history number and name.
        EXPECT_NE(lis.lastMessage[id].find("2024/17"), std::string::npos) << lis.lastMessage[id];
        EXPECT_NE(lis.lastMessage[id].find("Иванова"), std::string::npos) << lis.lastMessage[id];
    }
}

TEST_F(LisSenderTest, ARejectionWaitsForAPersonWithTheLisText) {
    FakeLis lis(FakeLis::Protocol::Hl7);
    ASSERT_TRUE(lis.listen());
    lis.answerNext({Answer::Reject});
    useLis(lis);
    const qint64 study = finishedStudy();
    const auto s = sender(*db, QStringLiteral("ws"));
    s->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return s->studyState(study) == LisStudyState::Failed; }, kLisWait));
    const auto state = s->state();
    EXPECT_EQ(state.failed, 1);
    EXPECT_EQ(state.lastError, QStringLiteral("ЛИС отклонила сообщение (AE): Неизвестный пациент"));
    // Not sent again on its own; "retry" sends it, and now the LIS takes it.
    EXPECT_EQ(lis.received.begin()->second, 1);
    s->retryFailed();
    ASSERT_TRUE(QTest::qWaitFor([&] { return s->studyState(study) == LisStudyState::Sent; }, kLisWait));
    EXPECT_EQ(lis.totalAcknowledged(), 1);
}

// No verdict from the LIS: the entry waits for another attempt with the reason, and the next
// attempt (same message id) is acknowledged.
TEST_F(LisSenderTest, NoVerdictIsRetriedUnderTheSameMessageId) {
    const struct {
        const char* name;
        Answer answer;
        QString reason;
    } cases[] = {
        {"silent", Answer::Silent, QStringLiteral("ЛИС не ответила за 1 с")},
        {"dropped mid-message", Answer::Drop, QString::fromUtf8(lis::texts::kLinkDropped)},
        {"garbage", Answer::Garbage,
         QStringLiteral("Ответ ЛИС не является сообщением HL7 (нет сегмента MSH)")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeLis lis(FakeLis::Protocol::Hl7);
        ASSERT_TRUE(lis.listen());
        lis.answerNext({c.answer});
        useLis(lis);
        const qint64 study = finishedStudy();
        const auto s = sender(*db, QStringLiteral("ws"));
        s->start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return entryOf(study).attempts >= 1; }, kLisWait));
        EXPECT_TRUE(entryOf(study).lastError.startsWith(c.reason)) << entryOf(study).lastError.toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return s->studyState(study) == LisStudyState::Sent; }, kLisWait));
        const std::string id = entryOf(study).messageId.toStdString();
        EXPECT_EQ(lis.received[id], 2);  // the unanswered attempt and the acknowledged one
        EXPECT_EQ(lis.acknowledged[id], 1);
    }
}

TEST_F(LisSenderTest, TheQueueDrainsOnceTheLisIsThereAndEachStudyIsAcknowledgedOnce) {
    quint16 port = 0;
    {
        FakeLis probe(FakeLis::Protocol::Hl7);
        ASSERT_TRUE(probe.listen());
        port = probe.port();
    }
    settings.port = port;  // nobody listens: the LIS is down
    const QVector<qint64> studies{finishedStudy(), finishedStudy(), finishedStudy()};
    const auto s = sender(*db, QStringLiteral("ws"));
    s->start();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return std::all_of(studies.begin(), studies.end(),
                               [&](qint64 id) { return entryOf(id).attempts >= 1; });
        },
        kLisWait));
    EXPECT_EQ(s->state().waiting, 3);
    EXPECT_TRUE(s->state().lastError.startsWith(QString::fromUtf8(lis::texts::kLinkNoConnection)))
        << s->state().lastError.toStdString();

    FakeLis lis(FakeLis::Protocol::Hl7);
    ASSERT_TRUE(lis.listen(port));
    ASSERT_TRUE(QTest::qWaitFor([&] { return s->state().sent == 3; }, kLisWait));
    EXPECT_EQ(lis.received.size(), 3u);
    for (const auto& [id, count] : lis.received) {
        EXPECT_EQ(count, 1) << id;
        EXPECT_EQ(lis.acknowledged[id], 1) << id;
    }
    EXPECT_EQ(s->state().lastError, QString());
}

// The program closes while the LIS has not answered: the entry is due again at once, and the next start
// sends it under the same message id (the LIS has seen it once unanswered, and acknowledges it once).
TEST_F(LisSenderTest, AnEntryOnItsWayWhenTheProgramClosesIsSentAfterTheRestart) {
    FakeLis lis(FakeLis::Protocol::Hl7);
    ASSERT_TRUE(lis.listen());
    lis.answerNext({Answer::Silent});
    settings.replySeconds = 60;
    useLis(lis);
    const qint64 study = finishedStudy();
    auto first = sender(*db, QStringLiteral("ws"));
    first->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !lis.received.empty(); }, kLisWait));
    first.reset();
    EXPECT_EQ(entryOf(study).lastError, QString::fromUtf8(lis_texts::kLinkStopped));
    const auto second = sender(*db, QStringLiteral("ws"));
    second->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return second->studyState(study) == LisStudyState::Sent; }, kLisWait));
    const std::string id = entryOf(study).messageId.toStdString();
    EXPECT_EQ(lis.received[id], 2);
    EXPECT_EQ(lis.acknowledged[id], 1);
}

// Both back-ends: a file with two connections, and the server when the test run has one.
TEST_F(LisSenderTest, TwoWorkstationsDrainOneQueueAndDeliverEachStudyOnce) {
    {
        SCOPED_TRACE("file");
        auto other = db::Database::open(dir.filePath(QStringLiteral("Torvel_Base.db")));
        twoWorkstationsDrain(*db, *other, patient);
    }
    if (torvel::testing::testServerUrl()) {
        SCOPED_TRACE("server");
        const torvel::testing::ServerDatabase server;
        auto here = db::Database::open(server.address());
        auto there = db::Database::open(server.address());
        db::Patient p;
        p.F = QStringLiteral("Петров");
        p.NIB = QStringLiteral("2024/18");
        twoWorkstationsDrain(*here, *there, db::PatientRepository(*here).insert(p));
    }
}

// What goes out is the study as stored, judged by the norm row of the patient's age group on the study's day.
TEST_F(LisSenderTest, TheStudyGoesAsStoredWithThePatientsNormRow) {
    const qint64 study = finishedStudy();
    const auto s = loadLisStudy(*db, study, 2, true, QStringLiteral("X-2"), NamesTable{});
    ASSERT_TRUE(s);
    EXPECT_EQ(s->messageId, "X-2");
    EXPECT_TRUE(s->correction);
    EXPECT_EQ(s->patient,
              (lis::LisPatient{"2024/17", "Иванова", "Мария", "", lis::Date{1961, 4, 12}, lis::Sex::Female}));
    EXPECT_EQ(s->start, (lis::DateTime{{2024, 5, 6}, 7, 8, 9}));
    EXPECT_EQ(s->durationMinutes, 60.0);  // 600 samples, ten a minute
    EXPECT_EQ(s->period, db::periodText(*db, 0).toStdString());
    const auto patientRow = db::PatientRepository(*db).get(patient);
    const auto norm =
        db::NormRepository(*db).forPatient(*patientRow, db::StudyRepository(*db).get(study)->DATAI);
    ASSERT_TRUE(norm);
    ASSERT_EQ(s->results.size(), 2u);
    for (const auto& r : s->results) {
        SCOPED_TRACE(r.slot);
        const auto i = static_cast<std::size_t>(r.slot - 1);
        EXPECT_EQ(r.low, norm->min[i]);
        EXPECT_EQ(r.high, norm->max[i]);
        EXPECT_EQ(r.flag, lis::flagOf(r.value, r.low, r.high));
    }
    EXPECT_EQ(s->results[0].slot, 1);
    EXPECT_EQ(s->results[0].value, 12.5);
    EXPECT_EQ(s->results[1].slot, 8);
    EXPECT_FALSE(loadLisStudy(*db, study + 100, 1, false, QStringLiteral("Y-1"), NamesTable{}));
}

// The settings' attachment goes as one ED result after the indicators when the program's maker gives it;
// without a maker, with none wanted, or when the maker gives nothing or fails, the results go alone.
TEST_F(LisSenderTest, TheAttachmentGoesAsAnEdResultWhenTheMakerGivesOne) {
    enum class Maker { None, Gives, GivesNothing, Throws };
    struct Case {
        const char* name;
        LisSettings::Attachment wanted;
        Maker maker;
        const char* ed;  // the ED value's type and subtype, or nothing
    };
    const Case cases[] = {
        {"curve", LisSettings::Attachment::Curve, Maker::Gives, "^image^PNG^Base64^"},
        {"report", LisSettings::Attachment::Report, Maker::Gives, "^application^PDF^Base64^"},
        {"none wanted", LisSettings::Attachment::None, Maker::Gives, nullptr},
        {"no maker", LisSettings::Attachment::Curve, Maker::None, nullptr},
        {"maker gives nothing", LisSettings::Attachment::Report, Maker::GivesNothing, nullptr},
        {"maker fails", LisSettings::Attachment::Curve, Maker::Throws, nullptr},
    };
    const std::vector<std::uint8_t> bytes = {0x89, 'P', 'N', 'G', 0x00, 0xff, '|', '^'};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settings.attachment = c.wanted;
        FakeLis lis(FakeLis::Protocol::Hl7);
        ASSERT_TRUE(lis.listen());
        useLis(lis);
        const qint64 study = finishedStudy();
        const auto s = sender(*db, QStringLiteral("ws"));
        std::vector<std::pair<qint64, LisSettings::Attachment>> asked;
        if (c.maker != Maker::None) {
            s->setAttachmentMaker(
                [&, maker = c.maker](qint64 id,
                                     LisSettings::Attachment kind) -> std::optional<lis::LisAttachment> {
                    asked.emplace_back(id, kind);
                    if (maker == Maker::Throws) {
                        throw std::runtime_error("no picture");
                    }
                    if (maker == Maker::GivesNothing) {
                        return std::nullopt;
                    }
                    return lis::LisAttachment{
                        kind == LisSettings::Attachment::Curve ? "image/png" : "application/pdf", bytes};
                });
        }
        s->start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return s->studyState(study) == LisStudyState::Sent; }, kLisWait));
        const std::string message = lis.lastMessage[entryOf(study).messageId.toStdString()];
        const bool askable = c.maker != Maker::None && c.wanted != LisSettings::Attachment::None;
        EXPECT_EQ(asked, (askable ? decltype(asked){{study, c.wanted}} : decltype(asked){})) << message;
        const auto ed = message.find("|ED|");
        if (c.ed == nullptr) {
            EXPECT_EQ(ed, std::string::npos) << message;
            continue;
        }
        ASSERT_NE(ed, std::string::npos) << message;
        // After the study's two indicators, with the bytes whole.
        EXPECT_EQ(message.substr(ed - 5, 9), "OBX|3|ED|") << message;
        EXPECT_NE(message.find(std::string(c.ed) + lis::base64Encode(bytes) + "|", ed), std::string::npos)
            << message;
    }
}

TEST_F(LisSenderTest, AStudyWhoseRowIsGoneIsSetAsideWithANote) {
    FakeLis lis(FakeLis::Protocol::Hl7);
    ASSERT_TRUE(lis.listen());
    useLis(lis);
    const qint64 study = finishedStudy();
    db::StudyRepository(*db).remove(study);
    const auto s = sender(*db, QStringLiteral("ws"));
    s->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return s->state().failed == 1; }, kLisWait));
    EXPECT_EQ(s->state().lastError, QStringLiteral("Исследование удалено из базы, отправлять нечего"));
    EXPECT_TRUE(lis.received.empty());
}

TEST_F(LisSenderTest, LookupAnswersFromTheLisOrSaysTheLinkIsOff) {
    std::optional<lis::LisPatient> got;
    QString note = QStringLiteral("-");
    const auto s = sender(*db, QStringLiteral("ws"));
    settings.enabled = false;
    s->lookupPatient(QStringLiteral("2024/17"), [&](std::optional<lis::LisPatient> p, QString n) {
        got = std::move(p);
        note = std::move(n);
    });
    EXPECT_FALSE(got);
    EXPECT_EQ(note, QStringLiteral("Связь с ЛИС выключена в настройках."));

    // The fake LIS only acknowledges: a query answered with an ACK finds nobody.
    FakeLis lis(FakeLis::Protocol::Hl7);
    ASSERT_TRUE(lis.listen());
    useLis(lis);
    settings.enabled = true;
    note = QStringLiteral("-");
    s->lookupPatient(QStringLiteral("2024/17"), [&](std::optional<lis::LisPatient> p, QString n) {
        got = std::move(p);
        note = std::move(n);
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return note != QStringLiteral("-"); }, kLisWait));
    EXPECT_FALSE(got);
    EXPECT_EQ(note, QStringLiteral("Пациент не найден в ЛИС"));
}

}  // namespace
}  // namespace torvel::session
