#include "lis/lis_study.h"

namespace torvel::lis {

Flag flagOf(double value, const std::optional<double>& low, const std::optional<double>& high) {
    if (!low && !high) {
        return Flag::None;
    }
    if (low && value < *low) {
        return Flag::Low;
    }
    if (high && value > *high) {
        return Flag::High;
    }
    return Flag::Normal;
}

}  // namespace torvel::lis
