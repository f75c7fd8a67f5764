// The delay before another attempt at something that failed (a message the LIS did not
// acknowledge): doubling from a base up to a ceiling, so a long outage costs few attempts
// and a short one is over soon.
#pragma once

#include <chrono>

namespace torvel {

// base * 2^attempts, at most `ceiling` (`attempts`: the failed attempts so far; none counts as 0).
[[nodiscard]] constexpr std::chrono::milliseconds backoffDelay(int attempts, std::chrono::milliseconds base,
                                                               std::chrono::milliseconds ceiling) {
    if (base.count() <= 0 || ceiling <= base) {
        return base.count() <= 0 ? std::chrono::milliseconds{0} : ceiling;
    }
    std::chrono::milliseconds delay = base;
    for (int i = 0; i < attempts && delay < ceiling; ++i) {
        delay = delay > ceiling / 2 ? ceiling : delay * 2;  // doubled without overflowing
    }
    return delay < ceiling ? delay : ceiling;
}

}  // namespace torvel
