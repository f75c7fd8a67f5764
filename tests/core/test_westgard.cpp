#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/westgard.h"

namespace torvel::qc {
namespace {

// The rules of one value as "1-2s,2-2s"; empty for none.
std::string names(const Finding& f) {
    std::string out;
    for (const Rule r : f.rules) {
        out += (out.empty() ? "" : ",") + std::string(ruleName(r));
    }
    return out;
}

// One level, one value a run.
std::vector<Observation> single(const std::vector<double>& zs) {
    std::vector<Observation> s;
    for (std::size_t i = 0; i < zs.size(); ++i) {
        s.push_back({static_cast<int>(i), 1, zs[i]});
    }
    return s;
}

TEST(Westgard, EachRuleAtAndBeyondItsLimitOnOneLevel) {
    struct Case {
        const char* name;
        std::vector<double> z;
        std::string lastRules;  // of the last value
        Verdict lastVerdict;
    };
    const Case cases[] = {
        {"2 SD exactly is inside", {2.0}, "", Verdict::Accepted},
        {"just beyond 2 SD warns", {2.01}, "1-2s", Verdict::Warning},
        {"3 SD exactly is only 1-2s", {-3.0}, "1-2s", Verdict::Warning},
        {"beyond 3 SD rejects", {-3.01}, "1-2s,1-3s", Verdict::Rejected},
        {"two in a row beyond 2 SD, same side", {2.1, 2.2}, "1-2s,2-2s", Verdict::Rejected},
        {"two beyond 2 SD, opposite sides", {2.1, -2.2}, "1-2s", Verdict::Warning},
        {"two beyond 2 SD with one between", {2.1, 0.5, 2.2}, "1-2s", Verdict::Warning},
        {"four beyond 1 SD, same side", {1.1, 1.2, 1.5, 1.01}, "4-1s", Verdict::Rejected},
        {"three beyond 1 SD and one on it", {1.1, 1.2, 1.5, 1.0}, "", Verdict::Accepted},
        {"four beyond 1 SD, one on the other side", {-1.1, 1.2, 1.5, 1.3}, "", Verdict::Accepted},
        {"ten on one side", {0.1, 0.2, 0.3, 0.1, 0.5, 0.2, 0.1, 0.3, 0.2, 0.4}, "10x", Verdict::Rejected},
        {"nine on one side", {0.1, 0.2, 0.3, 0.1, 0.5, 0.2, 0.1, 0.3, 0.2}, "", Verdict::Accepted},
        {"ten broken by one on the target",
         {0.1, 0.2, 0.3, 0.1, 0.0, 0.2, 0.1, 0.3, 0.2, 0.4},
         "",
         Verdict::Accepted},
        {"a run of one value", {0.0}, "", Verdict::Accepted},
    };
    for (const Case& c : cases) {
        const auto f = evaluate(single(c.z), RuleSet::all());
        ASSERT_EQ(f.size(), c.z.size()) << c.name;
        EXPECT_EQ(names(f.back()), c.lastRules) << c.name;
        EXPECT_EQ(f.back().verdict, c.lastVerdict) << c.name;
    }
}

TEST(Westgard, TwoLevelsInOneRunAndAcrossLevels) {
    // Run 0: both levels beyond +2 SD (2-2s across levels); run 1: one beyond +2, the other beyond -2 (R-4s).
    const std::vector<Observation> s = {{0, 1, 2.5}, {0, 2, 2.3}, {1, 1, 2.4}, {1, 2, -2.1}};
    const auto f = evaluate(s, RuleSet::all());
    EXPECT_EQ(names(f[0]), "1-2s,2-2s");
    EXPECT_EQ(names(f[1]), "1-2s,2-2s");
    EXPECT_EQ(names(f[2]), "1-2s,2-2s,R-4s");  // level 1's previous value was beyond +2 SD too
    EXPECT_EQ(names(f[3]), "1-2s,R-4s");

    // 4-1s over the levels together: two runs of two levels, each beyond +1 SD.
    const std::vector<Observation> four = {{0, 1, 1.2}, {0, 2, 1.3}, {1, 1, 1.1}, {1, 2, 1.4}};
    EXPECT_EQ(names(evaluate(four, RuleSet::all())[3]), "4-1s");
}

TEST(Westgard, OnlyTheChosenRulesJudge) {
    const auto f = evaluate(single({2.1, 2.2}), RuleSet().add(Rule::R1_3s));
    EXPECT_TRUE(f[1].rules.empty());
    EXPECT_EQ(f[1].verdict, Verdict::Accepted);
    EXPECT_EQ(worst(Verdict::Warning, Verdict::Rejected), Verdict::Rejected);
    EXPECT_EQ(worst(Verdict::Warning, Verdict::Accepted), Verdict::Warning);
}

}  // namespace
}  // namespace torvel::qc
