// A study's results reach laboratory systems that are not ours: an HL7 listener built on a
// maintained HL7 library (python3-hl7) and an ASTM receiver written from the framing rules alone,
// each writing what it understood as JSON.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <filesystem>

#include "lis/astm.h"
#include "lis/hl7.h"
#include "lis/mllp.h"
#include "lis_peers.h"

namespace {

using torvel::testing::PeerProcess;

torvel::lis::LisStudy acceptanceStudy() {
    using torvel::lis::Flag;
    torvel::lis::LisStudy s;
    s.studyId = 57;
    s.version = 1;
    s.messageId = "57-1";
    s.patient = {
        "12/345", "Ежиков", "Олег", "Петрович", torvel::lis::Date{1955, 3, 1}, torvel::lis::Sex::Male};
    s.start = {{2026, 1, 5}, 10, 0, 0};
    s.period = "До лечения";
    s.durationMinutes = 70;
    s.results = {
        {1, "T1", "T1 Время реакции", 5.25, 2, "мин", 4.0, 8.0, Flag::Normal},
        {3, "MA", "МА Амплитуда | макс.", 71.04, 1, "о.е.", 40.0, 60.0, Flag::High},
        {7, "IKK", "ИКК Индекс ^ коагуляции", -1.5, 2, "", -1.0, 1.0, Flag::Low},
        {9, "Fa", "Фибринолиз", 12, 0, "%", std::nullopt, 15.0, Flag::Normal},
    };
    return s;
}

class LisAcceptance : public ::testing::Test {
  protected:
    void SetUp() override {
        out_ = std::filesystem::temp_directory_path() /
               ("torvel-lis-acceptance-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".jsonl");
        std::filesystem::remove(out_);
    }
    void TearDown() override { std::filesystem::remove(out_); }

    std::unique_ptr<PeerProcess> start(const char* script, QStringList extra, quint16& port) {
        return torvel::testing::startScriptPeer(script, out_, std::move(extra), port);
    }
    // The JSON line the script wrote for its only message.
    QJsonObject written(PeerProcess& peer) {
        EXPECT_EQ(peer.waitForExit(), 0) << peer.errors();
        return torvel::testing::firstJsonLine(out_);
    }

    std::filesystem::path out_;
};

QString range(const torvel::lis::LisResult& r, const char* separator) {
    const auto n = [](double v) { return QString::number(v); };
    if (r.low && r.high) {
        return n(*r.low) + separator + n(*r.high);
    }
    return r.low ? ">" + n(*r.low) : "<" + n(*r.high);
}

TEST_F(LisAcceptance, Hl7LibraryReadsThePatientAndOneObxPerIndicator) {
    quint16 port = 0;
    auto listener = start("hl7_acceptance_listener.py", {"--count", "1"}, port);
    ASSERT_NE(port, 0) << listener->output() << listener->errors();
    const auto study = acceptanceStudy();
    const auto reply = torvel::testing::hl7Exchange(
        port, torvel::lis::mllpFrame(torvel::lis::encodeOru(study, {}, {{2026, 1, 5}, 11, 0, 0})));
    std::string error;
    const auto ack = torvel::lis::parseAck(reply, &error);
    ASSERT_TRUE(ack) << error << "\n" << reply;
    EXPECT_EQ(ack->code, "AA") << ack->text;
    EXPECT_EQ(ack->controlId, "57-1");

    const auto json = written(*listener);
    EXPECT_EQ(json["errors"].toArray().size(), 0) << QJsonDocument(json).toJson().toStdString();
    EXPECT_EQ(json["pid3"].toString(), "12/345");
    EXPECT_EQ(json["pid5"].toArray(), (QJsonArray{"Ежиков", "Олег", "Петрович"}));
    EXPECT_EQ(json["study"].toString(), "57");
    const auto obx = json["obx"].toArray();
    ASSERT_EQ(obx.size(), static_cast<qsizetype>(study.results.size()));
    const char* flags[] = {"N", "H", "L", "N"};
    const char* values[] = {"5.25", "71.0", "-1.50", "12"};
    for (qsizetype i = 0; i < obx.size(); ++i) {
        const auto& r = study.results[static_cast<std::size_t>(i)];
        const auto o = obx[i].toObject();
        EXPECT_EQ(o["code"].toString().toStdString(), r.code);
        EXPECT_EQ(o["text"].toString().toStdString(), r.text);
        EXPECT_EQ(o["value"].toString(), values[i]) << r.code;
        EXPECT_EQ(o["units"].toString().toStdString(), r.units);
        EXPECT_EQ(o["range"].toString(), range(r, "-")) << r.code;
        EXPECT_EQ(o["flag"].toString(), flags[i]) << r.code;
        EXPECT_EQ(o["status"].toString(), "F");
    }
}

TEST_F(LisAcceptance, AstmReceiverChecksFramesAndReadsOneResultRecordPerIndicator) {
    quint16 port = 0;
    // The receiver refuses the first frame once: the sender sends it again.
    auto receiver = start("astm_acceptance_receiver.py", {"--count", "1", "--nak-once"}, port);
    ASSERT_NE(port, 0) << receiver->output() << receiver->errors();
    const auto study = acceptanceStudy();
    {
        torvel::testing::AstmClient client(port);
        ASSERT_TRUE(client.connected());
        const auto outcome =
            client.send(torvel::lis::astm::encodeRecords(study, {}, {{2026, 1, 5}, 11, 0, 0}));
        ASSERT_TRUE(outcome && outcome->done) << (outcome ? outcome->reason : "no outcome");
    }
    const auto json = written(*receiver);
    EXPECT_EQ(json["errors"].toArray().size(), 0) << QJsonDocument(json).toJson().toStdString();
    EXPECT_EQ(json["naks"].toInt(), 1);
    EXPECT_EQ(json["message_id"].toString(), "57-1");
    EXPECT_EQ(json["patient_id"].toString(), "12/345");
    EXPECT_EQ(json["name"].toArray(), (QJsonArray{"Ежиков", "Олег", "Петрович"}));
    EXPECT_EQ(json["study"].toString(), "57");
    const auto results = json["results"].toArray();
    ASSERT_EQ(results.size(), static_cast<qsizetype>(study.results.size()));
    const char* flags[] = {"N", "H", "L", "N"};
    for (qsizetype i = 0; i < results.size(); ++i) {
        const auto& r = study.results[static_cast<std::size_t>(i)];
        const auto o = results[i].toObject();
        EXPECT_EQ(o["code"].toString().toStdString(), r.code);
        EXPECT_EQ(o["text"].toString().toStdString(), r.text);
        EXPECT_EQ(o["units"].toString().toStdString(), r.units);
        EXPECT_EQ(o["flag"].toString(), flags[i]) << r.code;
        EXPECT_EQ(o["status"].toString(), "F");
    }
}

}  // namespace
