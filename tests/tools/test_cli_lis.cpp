// torvel-cli lis: our own small laboratory system (listen) on HL7 and ASTM, the queue's
// commands on a database with queued entries, and the arguments they refuse.
#include <gtest/gtest.h>

#include <QDateTime>

#include <filesystem>
#include <fstream>

#include "cli_runner.h"
#include "db/database.h"
#include "db/lis_queue.h"
#include "db/studies.h"
#include "lis/astm.h"
#include "lis/e1381.h"
#include "lis/hl7.h"
#include "lis/mllp.h"
#include "lis_peers.h"

namespace {

using torvel::testing::cli;
using torvel::testing::contains;
using torvel::testing::PeerProcess;

const std::string kOru =
    "MSH|^~\\&|Torvel||||20260105103000||ORU^R01^ORU_R01|41-1|P|2.5.1||||||UNICODE UTF-8\r"
    "PID|1||77/1^^^^MR||Ежиков^Олег^Петрович||19550301|M\r"
    "OBR|1|41|41|COAG^Исследование гемостаза^L\r"
    "OBX|1|NM|T3^T3 Время^L||12.50|мин|10-15|N|||F\r"
    "OBX|2|NM|MA^МА Амплитуда \\F\\ макс.^L||71.0|о.е.|40-60|H|||F\r";

class CliLis : public torvel::testing::CliLisTest {};

// A new message is acknowledged AA and printed one line per result; the same control ID again is
// acknowledged again but printed as a repeat and not counted; a garbled frame is refused AR and
// the listener goes on; --count ends it after the second new message.
TEST_F(CliLis, Hl7ListenerAcknowledgesPrintsAndCountsEachMessageOnce) {
    quint16 port = 0;
    auto listener = listen("hl7", {"--count", "2"}, port);

    const auto ack =
        torvel::lis::parseAck(torvel::testing::hl7Exchange(port, torvel::lis::mllpFrame(kOru)), nullptr);
    ASSERT_TRUE(ack);
    EXPECT_EQ(ack->code, "AA");
    EXPECT_EQ(ack->controlId, "41-1");
    ASSERT_TRUE(listener->waitFor("флаг H\n")) << listener->output();
    EXPECT_TRUE(contains(listener->output(),
                         "результат: исследование 41, пациент 77/1, T3 = 12.50 мин, норма 10-15, флаг N\n"))
        << listener->output();
    EXPECT_TRUE(contains(listener->output(), "MA = 71.0 о.е., норма 40-60, флаг H")) << listener->output();

    const auto again =
        torvel::lis::parseAck(torvel::testing::hl7Exchange(port, torvel::lis::mllpFrame(kOru)), nullptr);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->code, "AA");
    ASSERT_TRUE(listener->waitFor("повтор: сообщение 41-1")) << listener->output();

    // Bytes outside a frame are skipped; a frame without MSH is refused.
    const auto garbled = torvel::lis::parseAck(
        torvel::testing::hl7Exchange(port, "noise" + torvel::lis::mllpFrame("PID|1||x\r")), nullptr);
    ASSERT_TRUE(garbled);
    EXPECT_EQ(garbled->code, "AR");
    ASSERT_TRUE(listener->waitFor("неверное сообщение")) << listener->output();

    std::string second = kOru;
    second.replace(second.find("41-1"), 4, "41-2");
    const auto last =
        torvel::lis::parseAck(torvel::testing::hl7Exchange(port, torvel::lis::mllpFrame(second)), nullptr);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->controlId, "41-2");
    EXPECT_EQ(listener->waitForExit(), 0) << listener->output() << listener->errors();
}

// Lookups by case-history number: a known patient comes back in RSP^K22 (HL7) and in the reply's
// P record (ASTM); an unknown one is NF or no P record; --reject-next refuses the next results AE.
TEST_F(CliLis, ListenerAnswersLookupsFromThePatientFileAndRejectsOnRequest) {
    const auto patients = home_ / "patients.txt";
    std::ofstream(patients) << "# НИБ|фамилия|имя|отчество|дата|пол\n77/1|Ежиков|Олег|Петрович|19550301|M\n";
    const torvel::lis::DateTime now{{2026, 1, 5}, 10, 30, 0};

    quint16 port = 0;
    auto hl7 =
        listen("hl7", {"--patients", QString::fromStdString(patients.string()), "--reject-next", "1"}, port);
    for (const auto& [id, found] : {std::pair{"77/1", true}, std::pair{"99/9", false}}) {
        const auto q = torvel::lis::encodeQbpQ22(id, "q1", {}, now, "Q1");
        std::string error;
        const auto p = torvel::lis::parseRspK22(torvel::testing::hl7Exchange(port, torvel::lis::mllpFrame(q)),
                                                id, &error);
        ASSERT_EQ(p.has_value(), found) << id << " " << error;
        if (found) {
            EXPECT_EQ(p->surname, "Ежиков");
            EXPECT_EQ(p->patronymic, "Петрович");
            EXPECT_EQ(p->birthDate, (torvel::lis::Date{1955, 3, 1}));
        }
    }
    const auto rejected =
        torvel::lis::parseAck(torvel::testing::hl7Exchange(port, torvel::lis::mllpFrame(kOru)), nullptr);
    ASSERT_TRUE(rejected);
    EXPECT_EQ(rejected->code, "AE");
    EXPECT_FALSE(rejected->text.empty());
    const auto accepted =
        torvel::lis::parseAck(torvel::testing::hl7Exchange(port, torvel::lis::mllpFrame(kOru)), nullptr);
    ASSERT_TRUE(accepted);
    EXPECT_EQ(accepted->code, "AA");
    ASSERT_TRUE(hl7->waitFor("принято: сообщение 41-1")) << hl7->output();

    auto astm = listen("astm", {"--patients", QString::fromStdString(patients.string())}, port);
    torvel::testing::AstmClient client(port);
    ASSERT_TRUE(client.connected());
    for (const auto& [id, status] : {std::pair{"77/1", torvel::lis::astm::PatientReply::Status::Found},
                                     std::pair{"99/9", torvel::lis::astm::PatientReply::Status::NotFound}}) {
        const auto outcome = client.send(torvel::lis::astm::encodeQuery(id, {}, now));
        ASSERT_TRUE(outcome && outcome->done) << (outcome ? outcome->reason : "");
        const auto reply = client.nextMessage();
        ASSERT_TRUE(reply) << id;
        const auto p = torvel::lis::astm::parsePatientReply(*reply, id);
        EXPECT_EQ(p.status, status) << id;
        if (status == torvel::lis::astm::PatientReply::Status::Found) {
            EXPECT_EQ(p.patient.name, "Олег");
            EXPECT_EQ(p.patient.sex, torvel::lis::Sex::Male);
        }
    }
}

// ASTM: a results message through the E1381 sender is printed one line per result and counted
// once; a frame with a wrong checksum is answered NAK, the right one ACK.
TEST_F(CliLis, AstmListenerChecksFramesAndPrintsTheRecords) {
    quint16 port = 0;
    auto listener = listen("astm", {"--count", "2"}, port);
    torvel::lis::LisStudy study;
    study.studyId = 41;
    study.messageId = "41-1";
    study.patient = {
        "77/1", "Ежиков", "Олег", "Петрович", torvel::lis::Date{1955, 3, 1}, torvel::lis::Sex::Male};
    study.start = {{2026, 1, 5}, 10, 0, 0};
    study.results.push_back({1, "T3", "T3 Время", 12.5, 2, "мин", 10.0, 15.0, torvel::lis::Flag::Normal});
    study.results.push_back({2, "MA", "МА Амплитуда", 71, 1, "о.е.", 40.0, 60.0, torvel::lis::Flag::High});
    const auto records = torvel::lis::astm::encodeRecords(study, {}, {{2026, 1, 5}, 10, 30, 0});
    {
        torvel::testing::AstmClient client(port);
        ASSERT_TRUE(client.connected());
        for (int i = 0; i < 2; ++i) {
            const auto outcome = client.send(records);
            ASSERT_TRUE(outcome && outcome->done) << (outcome ? outcome->reason : "");
        }
    }
    ASSERT_TRUE(listener->waitFor("повтор: сообщение 41-1")) << listener->output();
    EXPECT_TRUE(contains(listener->output(),
                         "результат: исследование 41, пациент 77/1, T3 = 12.50 мин, норма 10 to 15, флаг N"))
        << listener->output();

    // Raw bytes: the checksum of "1" + text + ETX is the sum modulo 256 in two hex digits.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(socket.waitForConnected(torvel::testing::kPeerPatienceMs));
    const auto exchange = [&socket](const std::string& bytes) {
        socket.write(bytes.data(), static_cast<qint64>(bytes.size()));
        return socket.waitForReadyRead(torvel::testing::kPeerPatienceMs) ? socket.readAll().toStdString()
                                                                         : std::string();
    };
    // One record a frame, each ended by ETX.
    const std::string good = torvel::lis::e1381::frame(1, "H|\\^&|41-9\r", true);
    std::string bad = good;
    bad[bad.size() - 4] = bad[bad.size() - 4] == '0' ? '1' : '0';
    EXPECT_EQ(exchange(std::string(1, torvel::lis::e1381::kEnq)), std::string(1, torvel::lis::e1381::kAck));
    EXPECT_EQ(exchange(bad), std::string(1, torvel::lis::e1381::kNak));
    EXPECT_EQ(exchange(good), std::string(1, torvel::lis::e1381::kAck));
    EXPECT_EQ(exchange(torvel::lis::e1381::frame(2, "L|1|N\r", true)),
              std::string(1, torvel::lis::e1381::kAck));
    socket.write(std::string(1, torvel::lis::e1381::kEot).c_str(), 1);
    ASSERT_TRUE(socket.waitForBytesWritten(torvel::testing::kPeerPatienceMs));
    EXPECT_EQ(listener->waitForExit(), 0) << listener->output() << listener->errors();
    EXPECT_TRUE(contains(listener->output(), "принято: сообщение 41-9")) << listener->output();
}

// lis queue lists each entry with its state, attempts and last error; lis retry makes the
// rejected and the postponed ones due again.
TEST_F(CliLis, QueueListsEntriesAndRetryMakesTheFailedOnesDue) {
    ASSERT_EQ(run("db merge " + std::string(TORVEL_FIXTURES) + "/access/legacy_ok.mdb").exitCode, 0);
    {
        const auto database =
            torvel::db::Database::open(QString::fromStdString((home_ / "Data" / "Torvel_Base.db").string()),
                                       torvel::db::Database::Mode::OpenExisting);
        const auto ids = torvel::db::StudyRepository(*database).allIds();
        ASSERT_GE(ids.size(), 3);
        const torvel::db::LisQueue queue(*database);
        const auto sent = queue.enqueue(ids[0]);
        const auto rejected = queue.enqueue(ids[1]);
        const auto postponed = queue.enqueue(ids[2]);
        queue.markSent(sent.id);
        queue.markRejected(rejected.id, QStringLiteral("AE: неизвестный код"));
        queue.markFailed(postponed.id, QStringLiteral("ЛИС не ответила"),
                         QDateTime::currentDateTimeUtc().addSecs(3600));
    }
    const auto listed = run("lis queue");
    ASSERT_EQ(listed.exitCode, 0) << listed.output;
    EXPECT_TRUE(contains(listed.output, "ID\tИсследование\tВерсия\tСообщение\tСостояние\tПопытки\tОшибка\n"));
    EXPECT_TRUE(contains(listed.output, "\tотправлено\t0\t\n")) << listed.output;
    EXPECT_TRUE(contains(listed.output, "\tотклонено\t1\tAE: неизвестный код\n")) << listed.output;
    EXPECT_TRUE(contains(listed.output, "\tожидает\t1\tЛИС не ответила\n")) << listed.output;
    EXPECT_TRUE(contains(listed.output, "Отправлено: 1, ожидают: 1, отклонено: 1")) << listed.output;

    const auto retried = run("lis retry");
    ASSERT_EQ(retried.exitCode, 0) << retried.output;
    EXPECT_EQ(retried.output, "Снова к отправке: 2\n");
    EXPECT_TRUE(contains(run("lis queue").output, "Отправлено: 1, ожидают: 2, отклонено: 0"));
}

// A study the LIS never acknowledges stays queued: exit 3 within the settings' reply time
// times the attempts, with the study named.
TEST_F(CliLis, SendToNoListenerLeavesTheStudyQueued) {
    ASSERT_EQ(run("db merge " + std::string(TORVEL_FIXTURES) + "/access/legacy_ok.mdb").exitCode, 0);
    std::ofstream(home_ / "Torvel_Conf.ini")
        << "[LIS]\nEnabled=1\nProtocol=HL7\nHost=127.0.0.1\nPort=" << torvel::testing::freePort()
        << "\nReply_Seconds=1\n";
    const auto sent = run("lis send --study 1");
    EXPECT_EQ(sent.exitCode, 3) << sent.output;
    EXPECT_TRUE(contains(sent.output, "Исследование 1 (сообщение 1-1): осталось в очереди")) << sent.output;
    EXPECT_TRUE(contains(run("lis queue").output, "\t1\t1\t1-1\tожидает\t")) << run("lis queue").output;
}

TEST_F(CliLis, BadArgumentsAreRefusedWithAMessage) {
    quint16 port = 0;
    auto busy = listen("hl7", {}, port);
    const std::string taken = "127.0.0.1:" + std::to_string(port);
    const struct {
        std::string args;
        std::string message;
    } cases[] = {
        {"lis", "torvel-cli lis queue"},
        {"lis listen", "Укажите одно из --hl7 и --astm"},
        {"lis listen --hl7 127.0.0.1:1 --astm 127.0.0.1:2", "Укажите одно из --hl7 и --astm"},
        {"lis listen --hl7 nohost", "Неверный адрес nohost"},
        {"lis listen --hl7 127.0.0.1:70000", "Неверный адрес"},
        {"lis listen --hl7 " + taken, "адрес уже занят"},
        {"lis listen --astm 127.0.0.1:1 --reject-next 1", "--reject-next действует только с --hl7"},
        {"lis listen --astm 127.0.0.1:1 --count -1", "--count: ожидается целое неотрицательное число"},
        {"lis listen --hl7 127.0.0.1:1 --patients /nonexistent/p.txt", "Не удалось прочитать файл пациентов"},
        {"lis send", "Укажите хотя бы одно исследование"},
        {"lis send --study x1", "Номер исследования должен быть целым положительным числом"},
        {"lis send --study 1 --hl7 127.0.0.1:1 --astm 127.0.0.1:2", "только одно из --hl7 и --astm"},
        {"lis send --study 1", "Связь с ЛИС выключена"},
        {"lis queue extra", "torvel-cli lis queue"},
    };
    for (const auto& c : cases) {
        const auto r = run(c.args);
        EXPECT_EQ(r.exitCode, 2) << c.args << "\n" << r.output;
        EXPECT_TRUE(contains(r.output, c.message)) << c.args << "\n" << r.output;
    }
    const auto badPatients = home_ / "bad.txt";
    std::ofstream(badPatients) << "77/1|Ежиков|Олег|Петрович|1955-03-01|M\n";
    const auto r = run("lis listen --hl7 127.0.0.1:1 --patients " + badPatients.string());
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(contains(r.output, "Строка 1 файла пациентов")) << r.output;
}

}  // namespace
