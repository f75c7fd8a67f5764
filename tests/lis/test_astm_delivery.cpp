// The ASTM exchange against a LIS side made of the E1381 machines, through a channel the test
// pumps: records arrive in the link's character set, a silent or dropped link fails the
// attempt, and the look-up reads the LIS's reply message.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "lis/astm.h"
#include "lis/astm_delivery.h"
#include "lis/e1381.h"
#include "lis/lis_texts.h"
#include "tests/lis/fake_channel.h"
#include "tests/support/manual_clock.h"

namespace torvel::lis {
namespace {

using device::ManualClock;
using device::Millis;
using Kind = DeliveryOutcome::Kind;

struct AstmDeliveryTest : ::testing::Test {
    ManualClock clock;
    testing::FakeChannel channel;
    AstmDelivery delivery{channel, clock, LinkOptions{true, Millis(15000)}, astm::Charset::Windows1251};
    std::string toUs;  // what the LIS side wrote
    std::vector<std::vector<std::string>> received;
    e1381::E1381Receiver lis{[this](std::string_view b) { toUs += b; }, clock,
                             [this](std::vector<std::string> r) { received.push_back(std::move(r)); }};
    e1381::E1381Sender lisSender{[this](std::string_view b) { toUs += b; }, clock,
                                 [](const e1381::E1381Sender::Outcome&) {}};
    std::optional<DeliveryOutcome> outcome;
    bool lisSilent = false;

    AstmDeliveryTest() { lisSender.setReceiver(&lis); }

    // Carries the bytes both ways until the line is quiet.
    void pump() {
        while (!channel.written.empty() || !toUs.empty()) {
            const std::string out = channel.take();
            if (!lisSilent) {
                lisSender.onReceive(out);
            }
            const std::string in = std::exchange(toUs, {});
            delivery.onBytes(in);
        }
    }
};

TEST_F(AstmDeliveryTest, RecordsArriveInTheLinksCharacterSetAndTheMessageIsAccepted) {
    const std::vector<std::string> records{"H|\\^&", "P|1|7/23|||Иванова^Анна", "L|1|N"};
    ASSERT_TRUE(delivery.deliver(records, [this](const DeliveryOutcome& o) { outcome = o; }));
    EXPECT_EQ(channel.opens, 1);
    channel.opened(delivery);
    pump();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->kind, Kind::Accepted);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0][1], astm::encodeText(records[1], astm::Charset::Windows1251));
    EXPECT_EQ(astm::decodeText(received[0][1], astm::Charset::Windows1251), records[1]);
    EXPECT_TRUE(channel.isOpen());  // persistent
}

TEST_F(AstmDeliveryTest, ASilentOrDroppedLinkFailsTheAttempt) {
    const std::vector<std::string> records{"H|\\^&", "L|1|N"};
    // Silent: the sender's own 15 s reply timeout.
    ASSERT_TRUE(delivery.deliver(records, [this](const DeliveryOutcome& o) { outcome = o; }));
    channel.opened(delivery);
    lisSilent = true;
    pump();
    clock.advance(Millis(15000));
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->kind, Kind::Failed);
    EXPECT_EQ(outcome->text, texts::kAstmNoReply);
    EXPECT_FALSE(channel.isOpen());

    // Dropped in the middle of the message.
    outcome.reset();
    ASSERT_TRUE(delivery.deliver(records, [this](const DeliveryOutcome& o) { outcome = o; }));
    channel.opened(delivery);
    channel.dropped(delivery, "");
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->text, texts::kLinkDropped);
    EXPECT_FALSE(delivery.busy());

    // Never opens.
    outcome.reset();
    ASSERT_TRUE(delivery.deliver(records, [this](const DeliveryOutcome& o) { outcome = o; }));
    clock.advance(Millis(15000));
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->text, texts::kLinkNoConnection);
}

TEST_F(AstmDeliveryTest, LookupReadsTheReplyMessageOrTimesOut) {
    const std::vector<std::string> query{"H|\\^&", "Q|1|7/23||ALL||||||||D", "L|1|N"};
    std::optional<LisPatient> patient;
    std::string note = "-";
    const auto ask = [&] {
        ASSERT_TRUE(delivery.lookup(query, "7/23", [&](std::optional<LisPatient> p, const std::string& n) {
            patient = std::move(p);
            note = n;
        }));
        if (!channel.isOpen()) {
            channel.opened(delivery);
        }
        pump();
    };
    ask();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_FALSE(patient);
    lisSender.send(
        {"H|\\^&",
         astm::encodeText("P|1|7/23|||Иванова^Анна^Петровна||19800305|F", astm::Charset::Windows1251),
         "L|1|N"});
    pump();
    ASSERT_TRUE(patient);
    EXPECT_EQ(patient->name, "Анна");
    EXPECT_EQ(note, "");

    patient.reset();
    ask();
    lisSender.send({"H|\\^&", "P|1|999|||X", "L|1|N"});
    pump();
    EXPECT_FALSE(patient);
    EXPECT_EQ(note, texts::kAstmWrongPatient);

    note = "-";
    ask();
    clock.advance(Millis(15000));
    EXPECT_EQ(note, "ЛИС не ответила за 15 с");
}

}  // namespace
}  // namespace torvel::lis
