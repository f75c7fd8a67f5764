#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/qc_statistics.h"

namespace torvel::qc {
namespace {

TEST(QcStatistics, MeanSampleSdCvAndBias) {
    const std::vector<double> v = {2, 4, 4, 4, 5, 5, 7, 9};  // mean 5, sum of squares 32
    const auto s = statistics(v, 4.0);
    EXPECT_EQ(s.n, 8u);
    EXPECT_DOUBLE_EQ(s.mean, 5.0);
    EXPECT_DOUBLE_EQ(s.sd, std::sqrt(32.0 / 7.0));
    ASSERT_TRUE(s.cvPercent && s.biasPercent);
    EXPECT_DOUBLE_EQ(*s.cvPercent, std::sqrt(32.0 / 7.0) / 5.0 * 100.0);
    EXPECT_DOUBLE_EQ(*s.biasPercent, 25.0);

    // A large mean with a small spread stays exact (no sum of squares of the values).
    const std::vector<double> big = {1e9 + 1, 1e9 + 2, 1e9 + 3};
    EXPECT_DOUBLE_EQ(statistics(big).sd, 1.0);

    const auto none = statistics({}, 1.0);
    EXPECT_EQ(none.n, 0u);
    EXPECT_FALSE(none.cvPercent);
    const std::vector<double> one = {3.0};
    EXPECT_EQ(statistics(one).sd, 0.0);
    const std::vector<double> zeros = {0.0, 0.0};
    EXPECT_FALSE(statistics(zeros, 0.0).cvPercent);
    EXPECT_FALSE(statistics(zeros, 0.0).biasPercent);
}

TEST(QcStatistics, ATargetIsEstablishedFromTwentyVaryingValues) {
    std::vector<double> v;
    for (int i = 0; i < 19; ++i) {
        v.push_back(10.0 + (i % 2 == 0 ? 0.5 : -0.5));
    }
    EXPECT_FALSE(establishTarget(v));  // nineteen
    v.push_back(10.0);
    const auto t = establishTarget(v);
    ASSERT_TRUE(t);
    EXPECT_NEAR(t->mean, 10.0 + 0.5 / 20.0, 1e-12);
    EXPECT_GT(t->sd, 0.0);
    EXPECT_FALSE(establishTarget(std::vector<double>(25, 7.0)));  // no spread
    EXPECT_TRUE(establishTarget(std::vector<double>{1.0, 2.0, 3.0}, 3));
}

}  // namespace
}  // namespace torvel::qc
