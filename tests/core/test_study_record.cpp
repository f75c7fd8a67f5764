#include <gtest/gtest.h>

#include "core/slot_map.h"
#include "core/study_record.h"

namespace torvel {
namespace {

TEST(CurveBlob, SamplesAreLittleEndianWordsKeepingTheLow16Bits) {
    Blob blob;
    appendSample(blob, 300);
    appendSample(blob, 65535);
    appendSample(blob, 65536 + 7);
    EXPECT_EQ(blob, (Blob{0x2C, 0x01, 0xFF, 0xFF, 0x07, 0x00}));
}

TEST(CurveBlob, DecodeCountsWholeWordsAndIgnoresAnOddByte) {
    struct Case {
        Blob blob;
        std::vector<std::uint16_t> samples;
    };
    for (const auto& c : {Case{{}, {}}, Case{{0x2C}, {}}, Case{{0x2C, 0x01, 0xFF}, {300}},
                          Case{{0x2C, 0x01, 0xFF, 0xFF}, {300, 65535}}}) {
        const auto curve = decodeCurve(c.blob);
        EXPECT_EQ(curve.samples, c.samples);
        EXPECT_FALSE(curve.truncated);
    }
}

TEST(CurveBlob, LoadingFillsRecalculationBuffersWithTenthsOfAMinute) {
    std::vector<std::uint16_t> samples(700);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<std::uint16_t>(1000 + i);
    }
    const auto blob = encodeCurve(samples);
    ASSERT_EQ(blob.size(), 1400u);
    CurveBuffers b;
    fillRecalcBuffers(decodeCurve(blob), b);
    EXPECT_EQ(b.IndexMassiv, 700);
    EXPECT_EQ(b.time[0], 0.0);
    EXPECT_EQ(b.time[1], 0.1);
    EXPECT_EQ(b.time[699], 69.9);
    EXPECT_EQ(b.data[699], 1699.0);
}

TEST(CurveBlob, OverlongBlobIsTruncatedToTheBufferAndSaysSo) {
    const std::vector<std::uint16_t> samples(1005, 42);
    const auto curve = decodeCurve(encodeCurve(samples));
    EXPECT_TRUE(curve.truncated);
    EXPECT_EQ(curve.storedCount, 1005u);
    EXPECT_EQ(curve.samples.size(), static_cast<std::size_t>(kMaxSamples));
    CurveBuffers b;
    fillRecalcBuffers(curve, b);
    EXPECT_EQ(b.IndexMassiv, kMaxSamples);
}

TEST(StudyRecord, DurationTextUsesByteCountAndALiteralComma) {
    const std::pair<std::size_t, const char*> cases[] = {
        {0, "0,0 мин"},     {2, "0,1 мин"},     {1400, "70,0 мин"},
        {1401, "70,0 мин"}, {1402, "70,1 мин"}, {1410, "70,5 мин"},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(durationText(bytes), text) << bytes;
    }
}

TEST(StudyRecord, LiveTimesRepeatTheFirstTenth) {
    EXPECT_EQ(liveSampleTime(0), 0.1);
    EXPECT_EQ(liveSampleTime(1), 0.1);
    EXPECT_EQ(liveSampleTime(2), 0.2);
    EXPECT_EQ(liveSampleTime(700), 70.0);
    EXPECT_EQ(storedSampleTime(0), 0.0);
    EXPECT_EQ(storedSampleTime(3), 0.3);
}

TEST(SlotMap, FieldsFollowTheFixedOrder) {
    for (int k = 1; k <= kSlotCount; ++k) {
        const auto& s = slotInfo(k);
        EXPECT_EQ(s.slot, k);
        EXPECT_EQ(slotOfField(s.field), k);
    }
    EXPECT_EQ(slotInfo(4).designation, "ИКК");
    EXPECT_EQ(slotInfo(4).variable, "IKK");
    EXPECT_EQ(slotInfo(20).kind, SlotKind::Percent);
    EXPECT_EQ(slotInfo(7).kind, SlotKind::Index);
    EXPECT_EQ(slotInfo(19).kind, SlotKind::Time);
    EXPECT_FALSE(slotOfField("D21").has_value());
    EXPECT_THROW((void)slotInfo(0), std::out_of_range);
}

}  // namespace
}  // namespace torvel
