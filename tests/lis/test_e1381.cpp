// The E1381 link: frames and checksums by hand, and the sending and receiving machines
// driven against each other through a byte pipe on the manual clock, with faults on the way.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "lis/e1381.h"
#include "lis/lis_texts.h"
#include "tests/support/manual_clock.h"

namespace torvel::lis::e1381 {
namespace {

using device::ManualClock;
using device::Millis;

const std::string kEnqS(1, kEnq);
const std::string kAckS(1, kAck);
const std::string kNakS(1, kNak);
const std::string kEotS(1, kEot);

TEST(E1381Frames, ChecksumKnownAnswers) {
    // "5L|1|N" CR ETX: 0x35+0x4C+0x7C+0x31+0x7C+0x4E+0x0D+0x03 = 520 = 0x208 -> "08".
    EXPECT_EQ(frame(5, "L|1|N\r", true),
              "\x02"
              "5L|1|N\r\x03"
              "08\r\n");
    // "1H|\^&" CR ETB: 0x31+0x48+0x7C+0x5C+0x5E+0x26+0x0D+0x17 = 505 = 0x1F9 -> "F9".
    EXPECT_EQ(frame(1, "H|\\^&\r", false),
              "\x02"
              "1H|\\^&\r\x17"
              "F9\r\n");
    EXPECT_EQ(checksum(""), "00");
    EXPECT_EQ(checksum("\xFF\x01"), "00");
    EXPECT_EQ(checksum("\xFE"), "FE");
}

TEST(E1381Frames, LongRecordsGoOnInEtbFramesAndNumbersWrap) {
    const std::string longRecord(479, 'x');  // with its CR 480 characters: two full frames
    const auto frames = framesOf({"H|\\^&", longRecord, std::string(240, 'y'), "L|1|N"});
    ASSERT_EQ(frames.size(), 6u);
    EXPECT_EQ(frames[1], frame(2, std::string(240, 'x'), false));
    EXPECT_EQ(frames[2], frame(3, std::string(239, 'x') + "\r", true));
    EXPECT_EQ(frames[3], frame(4, std::string(240, 'y'), false));  // the CR alone goes on
    EXPECT_EQ(frames[4], frame(5, "\r", true));
    std::vector<std::string> nine(9, "R|1");
    std::string numbers;
    for (const std::string& f : framesOf(nine)) {
        EXPECT_LE(f.size(), kMaxFrameBytes);
        numbers += f[1];
    }
    EXPECT_EQ(numbers, "123456701");
}

// The message every scenario sends: a record over 240 characters (ETB frames) and more
// than seven frames (the frame number wraps to 0).
std::vector<std::string> message() {
    std::vector<std::string> records = {"H|\\^&|||Torvel", "P|1|7/23|||Иванова^Анна"};
    for (int i = 1; i <= 8; ++i) {
        records.push_back("R|" + std::to_string(i) + "|^^^T" + std::to_string(i) + "|1.5");
    }
    records.push_back("C|1|I|" + std::string(500, 'z'));
    records.push_back("L|1|N");
    return records;
}

// The instrument's sender and the LIS's receiver on two ends of a pipe that delivers
// `chunk` bytes at a time and can corrupt or replace what passes.
struct Line {
    ManualClock clock;
    std::string toLis;
    std::string toInstrument;
    std::set<int> corruptWrites;            // instrument writes (0 = first ENQ) to damage
    std::map<int, std::string> lisReplies;  // LIS replies (0 = to the ENQ) to replace
    int writes = 0;
    int replies = 0;
    std::size_t chunk = 1024;
    std::optional<E1381Sender::Outcome> outcome;
    std::vector<std::vector<std::string>> delivered;
    std::string instrumentWrote;

    E1381Sender sender{[this](std::string_view b) { fromInstrument(b); }, clock,
                       [this](const E1381Sender::Outcome& o) { outcome = o; }};
    E1381Receiver receiver{[this](std::string_view b) { fromLis(b); }, clock,
                           [this](std::vector<std::string> m) { delivered.push_back(std::move(m)); }};

    void fromInstrument(std::string_view b) {
        std::string bytes(b);
        instrumentWrote += bytes;
        if (corruptWrites.contains(writes++) && bytes.size() > 3) {
            bytes[2] ^= 0x01;  // a flipped bit in the text: the checksum no longer matches
        }
        toLis += bytes;
    }
    void fromLis(std::string_view b) {
        const auto replaced = lisReplies.find(replies++);
        toInstrument += replaced == lisReplies.end() ? std::string(b) : replaced->second;
    }
    // Delivers what is in the pipe until it is empty.
    void pump() {
        for (int guard = 0; guard < 100000 && !(toLis.empty() && toInstrument.empty()); ++guard) {
            const std::string a = toLis.substr(0, chunk);
            toLis.erase(0, a.size());
            receiver.onReceive(a);
            const std::string b = toInstrument.substr(0, chunk);
            toInstrument.erase(0, b.size());
            sender.onReceive(b);
        }
    }
    // Sends the message and lets the line (and its clock) run until the outcome.
    void run() {
        ASSERT_TRUE(sender.send(message()));
        for (int second = 0; second < 600 && !outcome; ++second) {
            pump();
            if (!outcome) {
                clock.advance(Millis(1000));
            }
        }
        pump();
    }
};

TEST(E1381Link, FaultsOnTheWay) {
    struct Case {
        const char* name;
        std::size_t chunk;
        std::set<int> corruptWrites;
        std::map<int, std::string> lisReplies;
        bool done;
        const char* reason;
        int framesAgain;  // frames sent again after a NAK (when done)
    };
    std::set<int> sixBad;
    std::set<int> sevenBad;
    for (int w = 1; w <= 7; ++w) {
        sevenBad.insert(w);
        if (w <= 6) {
            sixBad.insert(w);
        }
    }
    const Case cases[] = {
        {"clean", 1024, {}, {}, true, "", 0},
        {"split reads, byte by byte", 1, {}, {}, true, "", 0},
        {"NAK once then ACK (ACK lost: a repeated frame)", 1, {}, {{3, kNakS}}, true, "", 1},
        {"checksum corrupted in the pipe", 7, {2}, {}, true, "", 1},
        {"NAK six times then ACK", 1024, sixBad, {}, true, "", 6},
        {"NAK seven times", 1024, sevenBad, {}, false, texts::kAstmFrameRejected, 0},
        {"busy: NAK to the ENQ", 1024, {}, {{0, kNakS}}, true, "", 0},
        {"receiver interrupt: EOT for ACK", 3, {}, {{4, kEotS}}, true, "", 0},
        {"LIS falls silent in the transfer", 1024, {}, {{5, ""}}, false, texts::kAstmNoReply, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Line line;
        line.chunk = c.chunk;
        line.corruptWrites = c.corruptWrites;
        line.lisReplies = c.lisReplies;
        line.run();
        ASSERT_TRUE(line.outcome.has_value());
        EXPECT_EQ(line.outcome->done, c.done);
        EXPECT_EQ(line.outcome->reason, c.reason);
        EXPECT_FALSE(line.sender.busy());
        EXPECT_FALSE(line.receiver.busy());
        EXPECT_EQ(line.instrumentWrote.back(), kEot);
        if (c.done) {
            ASSERT_EQ(line.delivered.size(), 1u);
            EXPECT_EQ(line.delivered[0], message());
            const auto stx = std::count(line.instrumentWrote.begin(), line.instrumentWrote.end(), kStx);
            EXPECT_EQ(stx - static_cast<long>(framesOf(message()).size()), c.framesAgain);
        } else {
            EXPECT_TRUE(line.delivered.empty());  // an unfinished message never reaches the LIS
        }
    }
}

TEST(E1381Link, SilentReceiverTimesOutAfterFifteenSeconds) {
    Line line;
    ASSERT_TRUE(line.sender.send(message()));
    EXPECT_EQ(line.toLis, kEnqS);
    line.clock.advance(kReplyTimeout - Millis(1));
    EXPECT_FALSE(line.outcome);
    line.clock.advance(Millis(1));
    ASSERT_TRUE(line.outcome);
    EXPECT_FALSE(line.outcome->done);
    EXPECT_EQ(line.outcome->reason, texts::kAstmNoReply);
    EXPECT_EQ(line.toLis, kEnqS + kEotS);
    EXPECT_FALSE(line.sender.send({}));
}

TEST(E1381Link, ContentionWeHavePriorityAndSendEnqAgainAfterASecond) {
    Line line;
    ASSERT_TRUE(line.sender.send(message()));
    line.toLis.clear();  // the LIS sent its own ENQ at the same time and does not read ours
    line.sender.onReceive(kEnqS);
    EXPECT_TRUE(line.sender.busy());
    EXPECT_EQ(line.toLis, "");

    // The LIS yields; our next ENQ comes no sooner than a second later, and the message goes through.
    line.clock.advance(kContentionWait - Millis(1));
    EXPECT_EQ(line.toLis, "");
    line.clock.advance(Millis(1));
    EXPECT_EQ(line.toLis, kEnqS);
    line.pump();
    ASSERT_TRUE(line.outcome);
    EXPECT_TRUE(line.outcome->done);
    ASSERT_EQ(line.delivered.size(), 1u);
    EXPECT_EQ(line.delivered[0], message());
}

TEST(E1381Link, ContentionWithoutEndGivesUp) {
    Line line;  // no receiver of our own: the LIS's ENQs are refused
    ASSERT_TRUE(line.sender.send(message()));
    for (int i = 0; i < kMaxEstablishAttempts && !line.outcome; ++i) {
        line.sender.onReceive(kEnqS);
        line.clock.advance(kContentionWait);
    }
    ASSERT_TRUE(line.outcome);
    EXPECT_EQ(line.outcome->reason, texts::kAstmLineTaken);
}

// The receiver on its own, fed bytes by hand.
struct Listener {
    ManualClock clock;
    std::string replies;
    std::vector<std::vector<std::string>> messages;
    E1381Receiver receiver{[this](std::string_view b) { replies += b; }, clock,
                           [this](std::vector<std::string> m) { messages.push_back(std::move(m)); }};
    std::string feed(std::string_view bytes) {
        replies.clear();
        receiver.onReceive(bytes);
        return replies;
    }
};

TEST(E1381Receiver, RefusesBadFramesAndKeepsNoDuplicates) {
    Listener l;
    EXPECT_EQ(l.feed("noise\x02"
                     "1x\x03"
                     "00\r\n"),
              "");  // nothing outside a transfer
    EXPECT_EQ(l.feed(kEnqS), kAckS);
    std::string bad = frame(1, "H|\\^&\r", true);
    bad[3] = '!';
    struct Case {
        const char* name;
        std::string bytes;
        std::string reply;
    };
    const Case cases[] = {
        {"checksum", bad, kNakS},
        {"frame number out of turn", frame(2, "H|\\^&\r", true), kNakS},
        {"lower-case checksum",
         "\x02"
         "1H|\\^&\r\x17"
         "f9\r\n",
         kNakS},
        {"no terminator",
         "\x02"
         "1H\r\n",
         kNakS},
        {"too long",
         "\x02"
         "1" +
             std::string(400, 'a') +
             "\x03"
             "00\r\n",
         kNakS},
        {"good", frame(1, "H|\\^&\r", true), kAckS},
        {"repeat of the last", frame(1, "H|\\^&\r", true), kAckS},
        {"next", frame(2, "L|1|N\r", true), kAckS},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(l.feed(c.bytes), c.reply) << c.name;
    }
    EXPECT_EQ(l.receiver.rejectedFrames(), 5);
    EXPECT_EQ(l.feed(kEotS), "");
    ASSERT_EQ(l.messages.size(), 1u);
    EXPECT_EQ(l.messages[0], (std::vector<std::string>{"H|\\^&", "L|1|N"}));
}

TEST(E1381Receiver, ThirtySecondsOfSilenceDiscardsThePartialMessage) {
    Listener l;
    EXPECT_EQ(l.feed(kEnqS), kAckS);
    EXPECT_EQ(l.feed(frame(1, "H|\\^&\r", true)), kAckS);
    l.clock.advance(kReceiveTimeout - Millis(1));
    EXPECT_TRUE(l.receiver.busy());
    l.clock.advance(Millis(1));
    EXPECT_FALSE(l.receiver.busy());
    EXPECT_EQ(l.receiver.timedOut(), 1);
    EXPECT_EQ(l.feed(frame(2, "L|1|N\r", true) + kEotS), "");  // no longer in a transfer
    EXPECT_TRUE(l.messages.empty());
    // A new transfer starts from frame 1 with nothing of the old one.
    EXPECT_EQ(l.feed(kEnqS + frame(1, "H|\\^&\r", true) + frame(2, "L|1|N\r", true) + kEotS),
              kAckS + kAckS + kAckS);
    ASSERT_EQ(l.messages.size(), 1u);
    EXPECT_EQ(l.messages[0].size(), 2u);
}

TEST(E1381Receiver, BoundedMessage) {
    Listener l;
    EXPECT_EQ(l.feed(kEnqS), kAckS);
    // A record that never ends: refused once it passes the bound.
    std::string replies;
    int number = 1;
    for (std::size_t sent = 0; sent <= kMaxRecordBytes; sent += kMaxFrameText) {
        replies = l.feed(frame(number, std::string(kMaxFrameText, 'a'), false));
        if (replies != kAckS) {
            break;
        }
        number = (number + 1) % 8;
    }
    EXPECT_EQ(replies, kNakS);
}

}  // namespace
}  // namespace torvel::lis::e1381
