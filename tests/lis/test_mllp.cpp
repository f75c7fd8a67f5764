// MLLP framing, and the reader on every way a stream can be cut.
#include <gtest/gtest.h>

#include <vector>

#include "lis/mllp.h"

namespace {

using namespace torvel::lis;

std::vector<std::string> drain(MllpReader& r) {
    std::vector<std::string> out;
    while (auto m = r.next()) {
        out.push_back(std::move(*m));
    }
    return out;
}

TEST(Mllp, FrameWrapsTheMessage) {
    EXPECT_EQ(mllpFrame("MSH|x\r"), std::string("\x0bMSH|x\r\x1c\r"));
    EXPECT_EQ(mllpFrame(""), std::string("\x0b\x1c\r"));
}

TEST(Mllp, ReaderGetsTheSameMessagesWhereverTheStreamIsCut) {
    const std::string stream =
        "junk\r" + mllpFrame("MSH|one\r") + "\r\n" + mllpFrame("MSH|two\rPID|1\r") + mllpFrame("");
    const std::vector<std::string> expected = {"MSH|one\r", "MSH|two\rPID|1\r", ""};
    {
        MllpReader r;
        r.feed(stream);  // all at once
        EXPECT_EQ(drain(r), expected);
    }
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
        MllpReader r;
        r.feed(std::string_view(stream).substr(0, cut));
        r.feed(std::string_view(stream).substr(cut));
        EXPECT_EQ(drain(r), expected) << "cut at " << cut;
        EXPECT_FALSE(r.inMessage());
    }
    MllpReader r;
    for (const char c : stream) {
        r.feed(std::string_view(&c, 1));  // one byte per read
    }
    EXPECT_EQ(drain(r), expected);
    EXPECT_FALSE(r.overflow());
}

TEST(Mllp, ReaderCases) {
    const struct {
        std::string name;
        std::string stream;
        std::vector<std::string> messages;
        bool overflow;
        bool waiting;
    } cases[] = {
        {"two in one feed", mllpFrame("A") + mllpFrame("B"), {"A", "B"}, false, false},
        {"junk before the start", "\x1c\rnoise" + mllpFrame("A"), {"A"}, false, false},
        {"end without CR",
         "\x0b"
         "A\x1c\x0b"
         "B\x1c\r",
         {"A", "B"},
         false,
         false},
        {"a new start drops the unfinished one",
         "\x0bhalf\x0b"
         "A\x1c\r",
         {"A"},
         false,
         false},
        {"unfinished", mllpFrame("A") + "\x0bpart", {"A"}, false, true},
        {"at the limit", mllpFrame(std::string(16, 'x')), {std::string(16, 'x')}, false, false},
        {"beyond the limit, then one that fits",
         mllpFrame(std::string(17, 'x')) + mllpFrame("A"),
         {"A"},
         true,
         false},
        {"endless", "\x0b" + std::string(100, 'x'), {}, true, false},
    };
    for (const auto& c : cases) {
        MllpReader r(16);
        r.feed(c.stream);
        EXPECT_EQ(drain(r), c.messages) << c.name;
        EXPECT_EQ(r.overflow(), c.overflow) << c.name;
        EXPECT_EQ(r.inMessage(), c.waiting) << c.name;
    }
}

TEST(Mllp, OverflowAcrossReadsDropsThePartAndResetForgetsIt) {
    MllpReader r(10);
    r.feed(
        "\x0b"
        "12345");
    r.feed("678901");
    EXPECT_TRUE(r.overflow());
    EXPECT_FALSE(r.inMessage());
    r.feed("more of it\x1c\r" + mllpFrame("ok"));
    EXPECT_EQ(drain(r), std::vector<std::string>{"ok"});
    r.reset();
    EXPECT_FALSE(r.overflow());
}

}  // namespace
