// A study's values as the results the LIS receives.
#include <gtest/gtest.h>

#include "lis/study_results.h"

namespace {

using namespace torvel;
using namespace torvel::lis;

TEST(StudyResults, Transliterates) {
    const struct {
        std::string_view in;
        std::string_view out;
    } cases[] = {
        {"МА", "MA"},        {"ИКК", "IKK"}, {"ИРЛС", "IRLS"},  {"T3", "T3"},   {"A0", "A0"},
        {"Щука", "SHCHuka"}, {"Ёж", "Ezh"},  {"объём", "obem"}, {"Т 3", "T_3"}, {"α", "_"},
        {"a-b", "a_b"},      {"\xff", "_"},  {"Я\xd0", "YA_"},  {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(transliterate(c.in), c.out) << c.in;
    }
}

TEST(StudyResults, OneResultPerValueWithFormatAndNames) {
    NamesTable names;  // built-in: times "0.0 мин", indices "0.00", slot 20 "0.00 %", amplitudes none
    names.row(5).designation = "α";
    names.row(11).format = "#,##0.000 о.е.";
    IndicatorFields values{};
    values[0] = 10;    // A0: amplitude, no format
    values[2] = 4.25;  // T1
    values[4] = 1;     // A2: nothing left of the designation
    values[10] = 2;    // A4: custom format
    values[15] = 0.7;  // МА
    values[19] = 55;   // ИРЛС
    const auto r = makeResults(values, names, nullptr);
    ASSERT_EQ(r.size(), 6u);
    const struct {
        int slot;
        std::string code;
        std::string text;
        int decimals;
        std::string units;
    } expected[] = {
        {1, "A0", "A0 Начальный показатель", 2, ""},
        {3, "T1", "T1 Время контактной фазы коагуляции", 1, "мин"},
        {5, "D05", "α", 2, ""},
        {11, "A4", "A4 Амплитуда полимеризации сгустка", 3, "о.е."},
        {16, "MA", "МА Максимальная плотность сгустка", 2, ""},
        {20, "IRLS", "ИРЛС Интенсивность ретракции и лизиса сгустка", 2, "%"},
    };
    for (std::size_t i = 0; i < r.size(); ++i) {
        EXPECT_EQ(r[i].slot, expected[i].slot);
        EXPECT_EQ(r[i].code, expected[i].code) << r[i].slot;
        EXPECT_EQ(r[i].text, expected[i].text) << r[i].slot;
        EXPECT_EQ(r[i].decimals, expected[i].decimals) << r[i].slot;
        EXPECT_EQ(r[i].units, expected[i].units) << r[i].slot;
        EXPECT_EQ(r[i].value, *values[static_cast<std::size_t>(expected[i].slot - 1)]);
        EXPECT_FALSE(r[i].low);
        EXPECT_FALSE(r[i].high);
        EXPECT_EQ(r[i].flag, Flag::None);
    }
}

TEST(StudyResults, FlagsAgainstTheNormRowBoundsInclusive) {
    NormIntervals norms;
    norms.min[8] = 5.0;
    norms.max[8] = 10.0;
    const struct {
        double value;
        Flag flag;
    } cases[] = {
        {4.99, Flag::Low},    {5.0, Flag::Normal}, {7.5, Flag::Normal},
        {10.0, Flag::Normal}, {10.01, Flag::High}, {-1, Flag::Low},
    };
    const NamesTable names;
    for (const auto& c : cases) {
        IndicatorFields values{};
        values[8] = c.value;  // T3
        const auto r = makeResults(values, names, &norms);
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].low, 5.0);
        EXPECT_EQ(r[0].high, 10.0);
        EXPECT_EQ(r[0].flag, c.flag) << c.value;
    }
}

}  // namespace
