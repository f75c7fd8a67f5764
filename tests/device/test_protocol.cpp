/*
 * Checks the wire protocol pieces the analyser link is built on: the CRC routine and its table,
 * frames made of Windows-1251 text followed by the CRC low byte first, and the zero-padded command
 * texts. It also covers the fixed-size measurement packet, its decoding, and the checks that tell
 * a measurement, a setup reply and an acknowledgement apart.
 */
#include <gtest/gtest.h>

#include "device/commands.h"
#include "device/crc.h"
#include "device/packet.h"

namespace torvel::device {
namespace {

TEST(Crc, StandardCheckValueAndTable) {
    // The CRC of the nine ASCII digits is compared with the known check value, and three table
    // entries with their fixed values.
    EXPECT_EQ(crc16(toBytes("123456789")), 0x4B37);
    EXPECT_EQ(crctab[0], 0x0000);
    EXPECT_EQ(crctab[1], 0xC0C1);
    EXPECT_EQ(crctab[255], 0x4040);
}

TEST(Frames, TextThenCrcLowByteFirst) {
    const Bytes send = buildFrame(commands::kSend);
    const std::uint16_t crc = crc16(toBytes("Send"));
    EXPECT_EQ(send, (Bytes{'S', 'e', 'n', 'd', static_cast<std::uint8_t>(crc & 0xFF),
                           static_cast<std::uint8_t>(crc >> 8)}));

    const Bytes idle = buildFrame(commands::kLcdIdle);
    EXPECT_EQ(idle.size(), 23u);
    EXPECT_TRUE(hasValidCrc(idle));

    // Cyrillic letters are single Windows-1251 bytes.
    const Bytes study = buildFrame(commands::kLcdStudy1);
    // Twenty-one one-byte characters plus the two CRC bytes; a multi-byte encoding would make the
    // frame longer.
    ASSERT_EQ(study.size(), 21u + 2u);
    EXPECT_EQ(study[7], 0xC8);  // И
    EXPECT_EQ(buildFrame(commands::kLcdStudy2).size(), 18u + 2u);

    // Empty text, 31 characters and text with no Windows-1251 form all give an empty frame rather
    // than a partial one.
    EXPECT_TRUE(buildFrame("").empty());
    EXPECT_TRUE(buildFrame(std::string(31, 'x')).empty());
    EXPECT_TRUE(buildFrame("日本").empty());
}

TEST(Frames, NumberFormatting) {
    // R1 and R2 are padded to three digits and the frequency to six; setR2 takes both the text and
    // the number.
    EXPECT_EQ(commands::setR1(7), "R1=007");
    EXPECT_EQ(commands::setR1(255), "R1=255");
    EXPECT_EQ(commands::setFrequency(2795), "Freq=002795");
    EXPECT_EQ(commands::setR2("5", 5), "R2=005");
    EXPECT_EQ(commands::setR2("42", 42), "R2=042");
    EXPECT_EQ(commands::setR2("120", 120), "R2=120");
    EXPECT_EQ(commands::setTemperature("37", "5"), "T=37,5");
}

TEST(Packets, DecodeEveryField) {
    // Arguments are the value, temperature text, frequency, R1 and R2; decoding gives both the
    // text and the number of each.
    const Bytes p = encodePacket(0x1234, "37,02", 2795, 7, 120);
    ASSERT_EQ(p.size(), kPacketSize);
    EXPECT_TRUE(isValidMeasurementReply(p));
    const auto d = decodePacket(p);
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->value, 0x1234);  // big-endian
    EXPECT_EQ(d->temperature, "37,02");
    EXPECT_EQ(d->frequencyText, "002795");
    EXPECT_EQ(d->frequency, 2795);
    EXPECT_EQ(d->r1Text, "007");
    EXPECT_EQ(d->r1, 7);
    EXPECT_EQ(d->r2Text, "120");
}

TEST(Packets, SwappedCrcAndWrongLengthsAreRejected) {
    Bytes p = encodePacket(500, "37,00", 2900, 200, 100);
    // Swapping bytes 21 and 22 makes the check fail; one extra byte, an acknowledgement or no
    // bytes are refused as well.
    std::swap(p[21], p[22]);
    EXPECT_FALSE(isValidMeasurementReply(p));

    Bytes longer = encodePacket(500, "37,00", 2900, 200, 100);
    longer.push_back(0);
    EXPECT_FALSE(isValidMeasurementReply(longer));
    EXPECT_FALSE(isValidMeasurementReply(acknowledgement()));
    EXPECT_FALSE(isValidMeasurementReply({}));
}

TEST(Packets, AcknowledgementOnlyFromOk) {
    EXPECT_TRUE(isAcknowledgement(acknowledgement()));
    const Bytes packet = encodePacket(500, "37,00", 2900, 200, 100);
    EXPECT_TRUE(isValidSetupReply(packet));
    EXPECT_FALSE(isAcknowledgement(packet));  // a measurement answering "R1=" is not acknowledged
    Bytes badOk = acknowledgement();
    // Flipping one bit of byte 3 spoils the acknowledgement.
    badOk[3] ^= 1;
    EXPECT_FALSE(isAcknowledgement(badOk));
    EXPECT_FALSE(isValidSetupReply(Bytes{0x4F}));   // one byte
    EXPECT_FALSE(isValidSetupReply(Bytes(40, 0)));  // longer than the buffer
    // KO with a valid CRC passes as a setup reply but is not an acknowledgement.
    Bytes ko{'K', 'O'};
    appendCrc(ko);
    EXPECT_TRUE(isValidSetupReply(ko));
    EXPECT_FALSE(isAcknowledgement(ko));
}

}  // namespace
}  // namespace torvel::device
