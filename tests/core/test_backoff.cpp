#include <gtest/gtest.h>

#include <climits>

#include "core/backoff.h"

namespace torvel {
namespace {

using std::chrono::milliseconds;

TEST(Backoff, DoublesFromTheBaseUpToTheCeiling) {
    struct Case {
        int attempts;
        long long base;
        long long ceiling;
        long long expected;
    };
    const Case cases[] = {
        {0, 1000, 60000, 1000},        {1, 1000, 60000, 2000},
        {5, 1000, 60000, 32000},       {6, 1000, 60000, 60000},
        {7, 1000, 60000, 60000},       {INT_MAX, 1000, 60000, 60000},
        {-3, 1000, 60000, 1000},       {3, 1000, 1000, 1000},
        {3, 5000, 1000, 1000},         {2, 0, 60000, 0},
        {61, 3, LLONG_MAX, 3LL << 61}, {62, 3, LLONG_MAX, LLONG_MAX},  // no overflow on the way
    };
    for (const auto& c : cases) {
        EXPECT_EQ(backoffDelay(c.attempts, milliseconds(c.base), milliseconds(c.ceiling)).count(), c.expected)
            << c.attempts << " " << c.base << " " << c.ceiling;
    }
}

}  // namespace
}  // namespace torvel
