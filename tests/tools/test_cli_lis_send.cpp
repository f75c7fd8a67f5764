// torvel-cli lis send through the LIS sender: stored studies acknowledged by our own listener,
// a rejection kept in the queue, and a stored study read by the laboratory systems that are
// not ours (an HL7 library's listener, an ASTM receiver that checks the frames).
#include <gtest/gtest.h>

#include <QJsonArray>

#include <algorithm>
#include <filesystem>
#include <tuple>

#include "db/database.h"
#include "db/patients.h"
#include "db/studies.h"
#include "lis_peers.h"

namespace {

using torvel::testing::contains;

class CliLisSend : public torvel::testing::CliLisTest {
  protected:
    void SetUp() override {
        CliLisTest::SetUp();
        ASSERT_EQ(run("db merge " + std::string(TORVEL_FIXTURES) + "/access/legacy_ok.mdb").exitCode, 0);
        const auto database =
            torvel::db::Database::open(QString::fromStdString((home_ / "Data" / "Torvel_Base.db").string()),
                                       torvel::db::Database::Mode::OpenExisting);
        const auto study = torvel::db::StudyRepository(*database).get(1);
        ASSERT_TRUE(study);
        values_ = static_cast<int>(
            std::count_if(study->D.begin(), study->D.end(), [](const auto& v) { return v.has_value(); }));
        const auto patient = torvel::db::PatientRepository(*database).get(study->NN);
        ASSERT_TRUE(patient);
        nib_ = patient->NIB;
        name_ = QJsonArray{patient->F, patient->I, patient->O};
    }

    int values_ = 0;  // indicators of study 1 that have a value
    QString nib_;
    QJsonArray name_;
};

TEST_F(CliLisSend, StudiesAcknowledgedByTheListenerLeaveTheQueueSent) {
    quint16 port = 0;
    auto listener = listen("hl7", {"--count", "2"}, port);
    const auto sent = run("lis send --study 1 --study 2 --hl7 127.0.0.1:" + std::to_string(port));
    EXPECT_EQ(sent.exitCode, 0) << sent.output;
    EXPECT_TRUE(contains(sent.output, "Исследование 1 (сообщение 1-1): ЛИС подтвердила")) << sent.output;
    EXPECT_TRUE(contains(sent.output, "Исследование 2 (сообщение 2-1): ЛИС подтвердила")) << sent.output;
    EXPECT_EQ(listener->waitForExit(), 0) << listener->output();
    EXPECT_TRUE(contains(listener->output(), "результат: исследование 1, пациент " + nib_.toStdString()))
        << listener->output();
    EXPECT_TRUE(contains(run("lis queue").output, "Отправлено: 2, ожидают: 0, отклонено: 0"));
}

TEST_F(CliLisSend, ARejectionStaysInTheQueueWithTheLisText) {
    quint16 port = 0;
    auto listener = listen("hl7", {"--reject-next", "1"}, port);
    const auto sent = run("lis send --study 1 --hl7 127.0.0.1:" + std::to_string(port));
    EXPECT_EQ(sent.exitCode, 3) << sent.output;
    EXPECT_TRUE(contains(sent.output, "отклонено ЛИС")) << sent.output;
    EXPECT_TRUE(contains(run("lis queue").output, "Сообщение отклонено тестовой ЛИС"))
        << run("lis queue").output;
}

TEST_F(CliLisSend, Hl7LibraryAndAstmReceiverReadTheStoredStudy) {
    // The ASTM receiver refuses the first frame once: the sender sends it again.
    for (const auto& [script, option, extra] :
         {std::tuple{"hl7_acceptance_listener.py", "--hl7", QStringList{"--count", "1"}},
          std::tuple{"astm_acceptance_receiver.py", "--astm", QStringList{"--count", "1", "--nak-once"}}}) {
        const auto out = home_ / (std::string(script) + ".jsonl");
        quint16 port = 0;
        auto peer = torvel::testing::startScriptPeer(script, out, extra, port);
        ASSERT_NE(port, 0) << peer->errors();
        const auto sent =
            run("lis send --study 1 " + std::string(option) + " 127.0.0.1:" + std::to_string(port));
        EXPECT_EQ(sent.exitCode, 0) << option << "\n" << sent.output;
        ASSERT_EQ(peer->waitForExit(), 0) << peer->errors();
        const auto json = torvel::testing::firstJsonLine(out);
        EXPECT_EQ(json["errors"].toArray().size(), 0) << option;
        const bool hl7 = std::string(option) == "--hl7";
        EXPECT_EQ(json[hl7 ? "pid3" : "patient_id"].toString(), nib_) << option;
        EXPECT_EQ(json[hl7 ? "pid5" : "name"].toArray(), name_) << option;
        const auto results = json[hl7 ? "obx" : "results"].toArray();
        EXPECT_EQ(results.size(), values_) << option;
        for (const auto& r : results) {
            const auto o = r.toObject();
            bool number = false;
            o["value"].toString().toDouble(&number);
            EXPECT_TRUE(number) << option << " " << o["code"].toString().toStdString();
            EXPECT_TRUE(QStringList({"H", "L", "N"}).contains(o["flag"].toString())) << option;
            EXPECT_FALSE(o["range"].toString().isEmpty()) << option;
        }
    }
}

}  // namespace
