#include "core/qc_statistics.h"

#include <cmath>

namespace torvel::qc {

Statistics statistics(std::span<const double> values, std::optional<double> target) {
    Statistics s;
    s.n = values.size();
    if (s.n == 0) {
        return s;
    }
    // Two passes: the squares of the deviations, not of the values, keep large means exact.
    long double sum = 0;
    for (const double v : values) {
        sum += v;
    }
    const long double mean = sum / static_cast<long double>(s.n);
    long double squares = 0;
    for (const double v : values) {
        squares += (v - mean) * (v - mean);
    }
    s.mean = static_cast<double>(mean);
    s.sd = s.n > 1 ? static_cast<double>(std::sqrt(squares / static_cast<long double>(s.n - 1))) : 0.0;
    if (s.mean != 0) {
        s.cvPercent = s.sd / std::fabs(s.mean) * 100.0;
    }
    if (target && *target != 0) {
        s.biasPercent = (s.mean - *target) / *target * 100.0;
    }
    return s;
}

std::optional<EstablishedTarget> establishTarget(std::span<const double> values, std::size_t minimum) {
    if (values.size() < minimum || values.size() < 2) {
        return std::nullopt;
    }
    const Statistics s = statistics(values);
    if (s.sd <= 0) {
        return std::nullopt;
    }
    return EstablishedTarget{s.mean, s.sd};
}

}  // namespace torvel::qc
