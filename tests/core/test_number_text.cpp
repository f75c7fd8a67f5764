#include <gtest/gtest.h>

#include "core/indicator_settings.h"
#include "core/indicator_texts.h"
#include "core/number_text.h"

namespace torvel {
namespace {

TEST(GeneralText, ShortestTextWithFifteenSignificantDigits) {
    const std::pair<long double, const char*> cases[] = {
        {0.0L, "0"},
        {500.0L, "500"},
        {-15.0L, "-15"},
        {0.1, "0,1"},
        {0.30000000000000004, "0,3"},
        {100.0 / 3.0, "33,3333333333333"},
        {66.10169491525423, "66,1016949152542"},
        {1e-5L, "0,00001"},
        {1.5e-6L, "1,5E-6"},
        {123456789012345.0L, "123456789012345"},
        {1234567890123456.0L, "1,23456789012346E15"},
        {999999999999999.9L, "1E15"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(generalText(value, ','), text);
    }
    EXPECT_EQ(generalText(16.6, '.'), "16.6");
}

TEST(FormatData, RoundsToNDecimalsWithTiesToEven) {
    struct Case {
        const char* text;
        int n;
        const char* expected;
    };
    const Case cases[] = {
        {"16,6", 1, "16,6"},
        {"32,7710843373494", 2, "32,77"},
        {"14,4", 2, "14,4"},
        {"33,3333333333333", 1, "33,3"},
        {"5,16014234875445", 2, "5,16"},
        {"0,125", 2, "0,12"},
        {"0,375", 2, "0,38"},
        {"2,5", 0, "2"},
        {"3,5", 0, "4"},
        {"-2,5", 0, "-2"},
        {"1045", 2, "1045"},
        {"0", 1, "0"},
        {"12,5E-1", 1, "1,2"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatData(c.text, c.n, ','), c.expected) << c.text << " n=" << c.n;
    }
}

TEST(FormatData, FollowsTheGivenSeparatorAndLeavesNonNumbersAlone) {
    EXPECT_EQ(FormatData("32.7710843373494", 2, '.'), "32.77");
    EXPECT_EQ(FormatData("32.77", 1, ','), "32.77");  // a foreign separator is not a number
    EXPECT_EQ(FormatData("", 1, ','), "");
    EXPECT_EQ(FormatData("abc", 1, ','), "abc");
    EXPECT_FALSE(parseNumber("1,5x", ',').has_value());
    EXPECT_EQ(parseNumber("+1,5", ','), 1.5L);
}

// Whatever a user types or a file holds, a number is one a double keeps finite.
TEST(ParseNumber, RefusesWhatIsNoFiniteDouble) {
    struct Case {
        const char* text;
        std::optional<long double> value;
    };
    const Case cases[] = {
        {"inf", std::nullopt},
        {"-inf", std::nullopt},
        {"INF", std::nullopt},
        {"+inf", std::nullopt},
        {"infinity", std::nullopt},
        {"1e400", std::nullopt},
        {"-1e400", std::nullopt},
        {"nan", std::nullopt},
        {"NaN", std::nullopt},
        {"-nan", std::nullopt},
        {"1e308", 1e308L},
        {"-1,5e308", -1.5e308L},
        {"28,33", 28.33L},
        {"-10", -10.0L},
        {"0", 0.0L},
        {"1,5E-7", 1.5e-7L},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseNumber(c.text, ','), c.value) << c.text;
    }
    // Display rounding leaves such texts as they are.
    EXPECT_EQ(FormatData("1e400", 2, ','), "1e400");
    EXPECT_EQ(FormatData("nan", 2, ','), "nan");
}

TEST(IndicatorTexts, LiveAndStoredColumnsDifferOnlyInUnits) {
    struct Case {
        int slot;
        double value;
        const char* live;
        const char* stored;
    };
    const Case cases[] = {
        {9, 16.6, "16,6 мин.", "16,6"},
        {7, 33.3333, "33,3", "33,3"},
        {10, 66.10169491525423, "66,1", "66,1"},
        {20, 5.16015, "5,16 %", "5,16"},
        {1, 1045, "1045", "1045"},
        {17, 18.859060402684563, "18,86", "18,86"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(liveIndicatorText(c.slot, c.value, ','), c.live) << c.slot;
        EXPECT_EQ(storedIndicatorText(c.slot, c.value, ','), c.stored) << c.slot;
    }
}

TEST(IndicatorSettingsKeys, NamesAndRangesAreChecked) {
    IndicatorSettings s;
    EXPECT_EQ(setIndicatorSetting(s, "Level_Tg", "30"), "");
    EXPECT_EQ(s.slopeRatioPercent, 30);
    EXPECT_EQ(setIndicatorSetting(s, "Calc_T1", "0"), "");
    EXPECT_EQ(s.startWindowMinutes, 0);
    for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{{"Calc_T1", "11"},
                                                                                     {"Calc_A1", "2"},
                                                                                     {"Level_Tg", "0"},
                                                                                     {"Calc_A2", "x"},
                                                                                     {"Calc_A2", ""},
                                                                                     {"Calc_A2", "5.5"},
                                                                                     {"Nope", "1"}}) {
        IndicatorSettings before = s;
        EXPECT_NE(setIndicatorSetting(s, key, value), "") << key << "=" << value;
        EXPECT_EQ(s, before);
    }
}

}  // namespace
}  // namespace torvel
