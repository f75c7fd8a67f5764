#include "acquisition/comparison_axis.h"

namespace torvel::acquisition {

void ComparisonAxis::reset(int slot) {
    asked_.at(static_cast<std::size_t>(slot - 1)) = kInitial;
}

std::optional<int> ComparisonAxis::raise(int slot, int maximum) {
    asked_.at(static_cast<std::size_t>(slot - 1)) = maximum;
    for (int other = 1; other <= kSlots; ++other) {
        if (other != slot && asked_[static_cast<std::size_t>(other - 1)] > maximum) {
            return std::nullopt;
        }
    }
    if (maximum == axis_) {
        return std::nullopt;
    }
    axis_ = maximum;
    return axis_;
}

}  // namespace torvel::acquisition
