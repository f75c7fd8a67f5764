// Statistics of a lot's control values: what the quality-control page shows for a period, and
// the targets a laboratory establishes from its own first runs of a lot.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

namespace torvel::qc {

struct Statistics {
    std::size_t n = 0;
    double mean = 0;
    double sd = 0;                      // sample SD (n - 1); 0 for fewer than two values
    std::optional<double> cvPercent;    // SD / mean, nothing when the mean is 0
    std::optional<double> biasPercent;  // (mean - target) / target, nothing without a target or at 0
};

[[nodiscard]] Statistics statistics(std::span<const double> values, std::optional<double> target = {});

// The laboratory's own target: the mean and SD of at least `minimum` values; nothing with fewer
// or when the values do not vary (an SD of 0 would judge every later value as beyond its limits).
struct EstablishedTarget {
    double mean = 0;
    double sd = 0;
};
inline constexpr std::size_t kRunsToEstablish = 20;
[[nodiscard]] std::optional<EstablishedTarget> establishTarget(std::span<const double> values,
                                                               std::size_t minimum = kRunsToEstablish);

}  // namespace torvel::qc
