#include <gtest/gtest.h>

#include <cfloat>
#include <charconv>
#include <cmath>
#include <limits>

#include "core/indicator_settings.h"
#include "core/indicator_texts.h"
#include "core/indicators.h"
#include "core/names_table.h"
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

// Every double has a defined text on every formatting path: a value that made its
// way into a row before it was refused at the entrances still prints as itself.
TEST(NumberTexts, EveryDoubleHasADefinedTextOnEveryPath) {
    const double inf = std::numeric_limits<double>::infinity();
    const double denormal = std::numeric_limits<double>::denorm_min();
    struct Case {
        double value;
        const char* general;    // generalText
        const char* twoPlaces;  // formatValue(v, 2)
        const char* pattern;    // formatWithPattern(v, "0.00 мин")
        const char* padded;     // formatWithPattern(v, "000")
    };
    const Case cases[] = {
        {inf, "INF", "INF", "INF мин", "INF"},
        {-inf, "-INF", "-INF", "-INF мин", "-INF"},
        {std::nan(""), "NAN", "NAN", "NAN мин", "NAN"},
        {1e126, "1E126", "1E126", "1E126 мин", "1E126"},
        {1e200, "1E200", "1E200", "1E200 мин", "1E200"},
        {-1e200, "-1E200", "-1E200", "-1E200 мин", "-1E200"},
        {DBL_MAX, "1,79769313486232E308", "1,79769313486232E308", "1,79769313486232E308 мин",
         "1,79769313486232E308"},
        {1e15, "1E15", "1E15", "1E15 мин", "1E15"},
        {999999999999999.0, "999999999999999", "999999999999999", "999999999999999,00 мин",
         "999999999999999"},
        {denormal, "4,94065645841247E-324", "0", "0,00 мин", "000"},
        {-0.0, "0", "0", "0,00 мин", "000"},
        {1234.5678, "1234,5678", "1234,57", "1234,57 мин", "1235"},
        {-2.5, "-2,5", "-2,5", "-2,50 мин", "-003"},
        {7.0, "7", "7", "7,00 мин", "007"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(generalText(c.value, ','), c.general) << c.value;
        EXPECT_EQ(formatValue(c.value, 2, ','), c.twoPlaces) << c.value;
        EXPECT_EQ(formatWithPattern(c.value, "0.00 мин", ','), c.pattern) << c.value;
        EXPECT_EQ(formatWithPattern(c.value, "000", ','), c.padded) << c.value;
        EXPECT_EQ(formatWithPattern(c.value, "", ','), c.general) << c.value;
        // Grid texts: bounded, and never bytes from anywhere but the value.
        for (int slot = 1; slot <= kSlotCount; ++slot) {
            for (const auto& text :
                 {liveIndicatorText(slot, c.value, ','), storedIndicatorText(slot, c.value, ',')}) {
                EXPECT_LT(text.size(), 40u) << c.value;
                EXPECT_EQ(text.find('\0'), std::string::npos) << c.value;
            }
        }
        // Reads back where it is a number at all.
        if (std::isfinite(c.value)) {
            const std::string text = roundTripText(c.value);
            double back = 0;
            std::from_chars(text.data(), text.data() + text.size(), back);
            EXPECT_EQ(back, c.value) << text;
        }
    }
    // A pattern with more decimals than any double has still prints, all of them.
    EXPECT_EQ(formatWithPattern(0.5, "0." + std::string(400, '0'), ','),
              "0," + std::string(1, '5') + std::string(399, '0'));
    EXPECT_EQ(formatWithPattern(1e200, "0." + std::string(5000, '0'), ','), "1E200");
}

TEST(IndicatorValues, OnlyFiniteValuesBelowTheLimitFit) {
    for (const double v : {0.0, -0.0, 7.5, -1e14, 999999999999999.0, 4.9e-324}) {
        EXPECT_TRUE(indicatorValueFits(v)) << v;
    }
    for (const double v : {1e15, -1e15, 1e126, 1e200, DBL_MAX, std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(), std::nan("")}) {
        EXPECT_FALSE(indicatorValueFits(v)) << v;
    }
    IndicatorFields fields{};
    fields[3] = 1.0;
    EXPECT_FALSE(firstUnfitField(fields).has_value());
    fields[7] = 1e200;
    EXPECT_EQ(firstUnfitField(fields), 7u);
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
