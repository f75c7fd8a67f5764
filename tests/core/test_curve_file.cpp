#include <gtest/gtest.h>

#include "core/curve_file.h"

namespace torvel {
namespace {

TEST(CurveText, OneSamplePerLineBlankLinesAndCrLfAllowed) {
    const auto r = parseCurveText("500\r\n 501 \n\n65535\n0");
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.curve.samples, (std::vector<std::uint16_t>{500, 501, 65535, 0}));
}

TEST(CurveText, BadLinesAreReportedWithTheirNumber) {
    for (const char* text : {"500\n65536\n", "500\n-1\n", "500\n5,5\n", "500\nabc\n"}) {
        const auto r = parseCurveText(text);
        EXPECT_NE(r.error.find("Строка 2"), std::string::npos) << text;
        EXPECT_TRUE(r.curve.samples.empty());
    }
}

TEST(CurveText, MoreThanTheBufferHoldsIsTruncated) {
    std::string text;
    for (int i = 0; i < 1003; ++i) {
        text += "7\n";
    }
    const auto r = parseCurveText(text);
    EXPECT_EQ(r.error, "");
    EXPECT_TRUE(r.curve.truncated);
    EXPECT_EQ(r.curve.storedCount, 1003u);
    EXPECT_EQ(r.curve.samples.size(), static_cast<std::size_t>(kMaxSamples));
}

TEST(CurveFile, MissingFileIsAnError) {
    EXPECT_NE(readCurveFile("/nonexistent/curve.txt").error, "");
}

}  // namespace
}  // namespace torvel
