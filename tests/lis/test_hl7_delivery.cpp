// The HL7 exchange over a channel the test drives: each answer of the LIS (and each silence)
// ends the delivery in the state it calls for, on the manual clock.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "lis/hl7.h"
#include "lis/hl7_delivery.h"
#include "lis/hl7_texts.h"
#include "lis/lis_texts.h"
#include "lis/mllp.h"
#include "tests/lis/fake_channel.h"
#include "tests/support/manual_clock.h"

namespace torvel::lis {
namespace {

using device::ManualClock;
using device::Millis;
using Kind = DeliveryOutcome::Kind;

const Parties kHdParties{"Torvel", "Lab", "LIS", "Hospital"};
const DateTime kHdNow{{2024, 5, 6}, 8, 0, 0};

std::string oruOf(const std::string& messageId) {
    LisStudy s;
    s.studyId = 7;
    s.messageId = messageId;
    s.patient = {"H-1", "Иванов", "Иван", "Иванович", Date{1960, 1, 2}, Sex::Male};
    s.start = kHdNow;
    return encodeOru(s, kHdParties, kHdNow);
}

std::string ackOf(const std::string& messageId, std::string_view code, std::string_view text = {}) {
    return mllpFrame(encodeAck(*parseHl7(oruOf(messageId)), code, text, kHdNow, "A-" + messageId));
}

struct Hl7DeliveryTest : ::testing::Test {
    ManualClock clock;
    testing::FakeChannel channel;
    Hl7Delivery delivery{channel, clock, LinkOptions{true, Millis(15000)}};
    std::optional<DeliveryOutcome> outcome;

    void deliver(const std::string& id) {
        ASSERT_TRUE(delivery.deliver(oruOf(id), id, [this](const DeliveryOutcome& o) { outcome = o; }));
    }
};

TEST_F(Hl7DeliveryTest, OpensTheLinkSendsTheFramedMessageAndReadsTheVerdict) {
    const struct {
        std::string_view code;
        std::string_view text;
        Kind kind;
        std::string shown;
    } cases[] = {
        {"AA", "", Kind::Accepted, ""},
        {"CA", "", Kind::Accepted, ""},
        {"AE", "Неизвестный пациент", Kind::Rejected, "ЛИС отклонила сообщение (AE): Неизвестный пациент"},
        {"AR", "", Kind::Rejected, "ЛИС отклонила сообщение (AR)"},
        {"CE", "bad|field", Kind::Rejected, "ЛИС отклонила сообщение (CE): bad|field"},
        {"CR", "x", Kind::Rejected, "ЛИС отклонила сообщение (CR): x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.code));
        outcome.reset();
        const std::string id = "7-" + std::string(c.code);
        deliver(id);
        if (!channel.isOpen()) {
            EXPECT_TRUE(channel.written.empty());  // nothing before the link is open
            channel.opened(delivery);
        }
        EXPECT_EQ(channel.take(), mllpFrame(oruOf(id)));
        // The answer in two pieces, split inside the frame.
        const std::string ack = ackOf(id, c.code, c.text);
        delivery.onBytes(std::string_view(ack).substr(0, 9));
        EXPECT_FALSE(outcome);
        delivery.onBytes(std::string_view(ack).substr(9));
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->kind, c.kind);
        EXPECT_EQ(outcome->text, c.shown);
        EXPECT_FALSE(delivery.busy());
    }
    EXPECT_EQ(channel.opens, 1);  // persistent: one connection for all
    EXPECT_TRUE(channel.isOpen());
}

TEST_F(Hl7DeliveryTest, AnAckForAnotherMessageIsIgnoredAndTheRightOneAccepted) {
    deliver("7-2");
    channel.opened(delivery);
    delivery.onBytes(ackOf("7-1", "AE", "old"));  // a late answer to an earlier attempt
    EXPECT_FALSE(outcome);
    EXPECT_TRUE(delivery.busy());
    delivery.onBytes(ackOf("7-2", "AA"));
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->kind, Kind::Accepted);
}

// Everything short of a verdict fails the attempt, for another one later, and closes the link so that
// the next attempt starts on a clean stream.
TEST_F(Hl7DeliveryTest, NoVerdictFailsTheAttemptAndClosesTheLink) {
    const std::string notAck =
        mllpFrame("MSH|^~\\&|LIS||Torvel||20240506080000||ORU^R01^ORU_R01|X|P|2.5.1\rPID|1||H-1\r");
    const struct {
        const char* name;
        std::function<void(Hl7DeliveryTest&)> act;
        std::string reason;
    } cases[] = {
        {"silence", [](Hl7DeliveryTest& t) { t.clock.advance(Millis(15000)); }, "ЛИС не ответила за 15 с"},
        {"dropped", [](Hl7DeliveryTest& t) { t.channel.dropped(t.delivery, "reset by peer"); },
         "Связь с ЛИС прервана: reset by peer"},
        {"garbage", [](Hl7DeliveryTest& t) { t.delivery.onBytes(mllpFrame("hello")); }, kHl7NoMsh},
        {"not an ack", [&](Hl7DeliveryTest& t) { t.delivery.onBytes(notAck); }, kHl7NotAck},
        {"bad code",
         [](Hl7DeliveryTest& t) {
             t.delivery.onBytes(mllpFrame("MSH|^~\\&|LIS||T||20240506||ACK|Y|P|2.5.1\rMSA|ZZ|7-1\r"));
         },
         std::string(kHl7BadAckCode) + ": ZZ"},
        {"endless", [](Hl7DeliveryTest& t) { t.delivery.onBytes("\x0b" + std::string(2u << 20, 'x')); },
         kHl7TooLong},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        outcome.reset();
        deliver("7-1");
        channel.opened(delivery);
        c.act(*this);
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->kind, Kind::Failed);
        EXPECT_EQ(outcome->text, c.reason);
        EXPECT_FALSE(channel.isOpen());
        EXPECT_FALSE(delivery.busy());
    }
}

TEST_F(Hl7DeliveryTest, ALinkThatNeverOpensFailsAtTheTimeout) {
    deliver("7-1");
    clock.advance(Millis(14999));
    EXPECT_FALSE(outcome);
    clock.advance(Millis(1));
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->text, texts::kLinkNoConnection);
    outcome.reset();
    deliver("7-1");
    channel.dropped(delivery, "Connection refused");
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->text, "Нет связи с ЛИС: Connection refused");
}

TEST_F(Hl7DeliveryTest, OneConnectionPerMessageWhenNotPersistentAndOneExchangeAtATime) {
    delivery.setOptions(LinkOptions{false, Millis(15000)});
    for (int i = 1; i <= 2; ++i) {
        outcome.reset();
        deliver("7-1");
        EXPECT_FALSE(delivery.deliver("x", "7-9", [](const DeliveryOutcome&) {}));
        channel.opened(delivery);
        delivery.onBytes(ackOf("7-1", "AA"));
        ASSERT_TRUE(outcome);
        EXPECT_FALSE(channel.isOpen());
    }
    EXPECT_EQ(channel.opens, 2);
}

TEST_F(Hl7DeliveryTest, LookupFillsThePatientOrSaysWhyNot) {
    const std::string query = encodeQbpQ22("H-1", "Q1", kHdParties, kHdNow, "Q-1");
    const auto rsp = [](std::string_view pid) {
        return mllpFrame(std::string("MSH|^~\\&|LIS||Torvel||20240506||RSP^K22^RSP_K21|R1|P|2.5.1\r"
                                     "MSA|AA|Q-1\rQAK|Q1|OK\rPID|1||") +
                         std::string(pid) + "||Петров^Пётр^Петрович||19700203|M\r");
    };
    std::optional<LisPatient> patient;
    std::string note = "-";
    const auto ask = [&] {
        patient.reset();
        note = "-";
        ASSERT_TRUE(
            delivery.lookup(query, "Q-1", "H-1", [&](std::optional<LisPatient> p, const std::string& n) {
                patient = std::move(p);
                note = n;
            }));
        if (!channel.isOpen()) {
            channel.opened(delivery);
        }
    };
    ask();
    delivery.onBytes(rsp("H-1"));
    ASSERT_TRUE(patient);
    EXPECT_EQ(patient->surname, "Петров");
    EXPECT_EQ(patient->birthDate, (Date{1970, 2, 3}));
    EXPECT_EQ(note, "");

    ask();
    delivery.onBytes(rsp("H-2"));
    EXPECT_FALSE(patient);
    EXPECT_EQ(note, kHl7AnotherPatient);

    ask();
    clock.advance(Millis(15000));
    EXPECT_FALSE(patient);
    EXPECT_EQ(note, "ЛИС не ответила за 15 с");
}

}  // namespace
}  // namespace torvel::lis
