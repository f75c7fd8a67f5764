#include <gtest/gtest.h>

#include "acquisition/comparison_axis.h"

namespace torvel::acquisition {
namespace {

// The combined chart follows the widest study; a restarted study does not shrink it.
TEST(ComparisonAxis, FollowsTheWidestStudy) {
    ComparisonAxis axis;
    EXPECT_EQ(axis.raise(1, 30), 30);
    EXPECT_EQ(axis.raise(2, 20), std::nullopt);  // analyser 1 asks for more
    EXPECT_EQ(axis.maximum(), 30);
    EXPECT_EQ(axis.raise(2, 40), 40);
    EXPECT_EQ(axis.raise(2, 50), 50);
    axis.reset(1);  // a study restarted on analyser 1
    EXPECT_EQ(axis.maximum(), 50);
    EXPECT_EQ(axis.raise(1, 20), std::nullopt);
    EXPECT_EQ(axis.raise(1, 40), std::nullopt);
    EXPECT_EQ(axis.raise(1, 50), std::nullopt);  // as wide as it is already
    EXPECT_EQ(axis.raise(1, 60), 60);
}

}  // namespace
}  // namespace torvel::acquisition
