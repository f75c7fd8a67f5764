#include <gtest/gtest.h>

#include "core/norm_rules.h"
#include "core/number_text.h"

namespace torvel {
namespace {

TEST(NormRules, BoundsAreInNorm) {
    struct Case {
        double v;
        bool out;
    };
    for (const auto& c :
         {Case{29.999, true}, Case{30, false}, Case{40, false}, Case{50, false}, Case{50.001, true}}) {
        EXPECT_EQ(outOfNorm(c.v, 30, 50), c.out) << c.v;
    }
    NormIntervals n;
    n.min[9] = 30;
    n.max[9] = 50;
    EXPECT_FALSE(n.outOfNorm(10, 50));
    EXPECT_TRUE(n.outOfNorm(10, 50.5));
}

TEST(NormRules, RangeHintAndValueTexts) {
    EXPECT_EQ(normHintText(40, 30, 50, ','), "Норма: 40 (30...50)");
    EXPECT_EQ(normHintText(2.345, 1.005, 3.5, ','), "Норма: 2,34 (1...3,5)");
    EXPECT_EQ(normRangeText(4.96, 5.36, ','), "4,96...5,36");
    EXPECT_EQ(normValueText(20, 5.16, ','), "5,16 %");
    EXPECT_EQ(normValueText(9, 7.3, ','), "7,3 мин");
    EXPECT_EQ(normValueText(7, 64.76, ','), "64,76");
    EXPECT_EQ(normValueText(1, 500, ','), "500");
}

TEST(NormRules, StudyValueAsNorm) {
    const auto t3 = normFromStudyValue(9, 7.3);
    EXPECT_EQ(normRangeText(t3.min, t3.max, ','), "4,8...9,8");
    const auto irls = normFromStudyValue(20, 5.16);
    EXPECT_EQ(normRangeText(irls.min, irls.max, ','), "4,96...5,36");
    const auto none = normFromStudyValue(16, 0);
    EXPECT_EQ(none.min, -20);
    EXPECT_EQ(none.max, 20);
}

// "Set as norm" keeps the numbers the views show: values and bounds rounded as the slot's
// display format shows them, each bound still on its side of the norm.
TEST(NormRules, StudyValueAsNormIsRoundedToTheDisplayFormat) {
    struct Case {
        int slot;
        double value;
        const char* format;
        const char* norm;
        const char* range;
    };
    const Case cases[] = {
        {4, 28.333333333333332, "0.00", "28,33", "25,33...31,33"},
        {7, 64.76190476190476, "0.00", "64,76", "59,76...69,76"},
        {9, 7.349999999999999, "0.0 мин", "7,3", "4,8...9,8"},
        {20, 5.1666666666666667, "0.00 %", "5,17", "4,97...5,37"},
        {1, 500.5, "", "500,5", "490,5...510,5"},  // general text: as it is
        {20, 5.16, "0", "5", "4...6"},             // h = 0.2 would round onto the norm
        {3, 0.04, "0.0", "0", "-0,4...0,4"},
    };
    for (const auto& c : cases) {
        const auto v = normFromStudyValue(c.slot, c.value, c.format);
        EXPECT_EQ(generalText(v.norm, ','), c.norm) << c.slot << " " << c.value;
        EXPECT_EQ(normRangeText(v.min, v.max, ','), c.range) << c.slot << " " << c.value;
        EXPECT_LT(v.min, v.norm);
        EXPECT_GT(v.max, v.norm);
    }
}

// The page checks every cell for a number first (column by column), then the
// minimums, then the maximums: the first rule broken gives its message.
TEST(NormRules, NewValuesAreCheckedInThePagesOrder) {
    std::array<std::array<std::string, 3>, kSlotCount> good;  // no `{}`: clang 14 crashes on it
    for (auto& row : good) {
        row = {"10", "5", "15"};
    }
    EXPECT_EQ(checkNewNorms(good, ',').error, "");
    EXPECT_EQ(checkNewNorms(good, ',').values[19].max, 15);

    struct Case {
        int row;
        int column;
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {3, 2, "abc", kNormNotNumbers},
        {0, 0, "1.5", kNormNotNumbers},
        {5, 1, "10", kNormMinNotBelow},
        {19, 2, "10", kNormMaxNotAbove},
        {7, 1, "9,99", ""},
        {7, 2, "1e1,5", kNormNotNumbers},
    };
    for (const auto& c : cases) {
        auto cells = good;
        cells[static_cast<std::size_t>(c.row)][static_cast<std::size_t>(c.column)] = c.text;
        EXPECT_EQ(checkNewNorms(cells, ',').error, c.error) << c.row << " " << c.column << " " << c.text;
    }
    // No infinity or NaN passes as a number, wherever it stands: NaN once passed and was then
    // reported as a minimum not below its norm.
    for (const char* text : {"inf", "-inf", "1e400", "nan", "NaN"}) {
        for (const std::size_t column : {0u, 1u, 2u}) {
            auto cells = good;
            cells[10][column] = text;
            EXPECT_EQ(checkNewNorms(cells, ',').error, kNormNotNumbers) << text << " " << column;
        }
    }
    auto huge = good;
    huge[10] = {"1e308", "-1e308", "1,5e308"};
    EXPECT_EQ(checkNewNorms(huge, ',').error, "");
    // A minimum equal to its norm on row 20 is found before a bad maximum on row 1.
    auto both = good;
    both[0][2] = "10";
    both[19][1] = "10";
    EXPECT_EQ(checkNewNorms(both, ',').error, kNormMinNotBelow);
}

}  // namespace
}  // namespace torvel
