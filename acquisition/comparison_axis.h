// The time axis of the combined chart of the running studies: each slot (analysers
// 1 and 2, and the third slot) asks for a maximum; the axis follows the widest.
#pragma once

#include <array>
#include <optional>

namespace torvel::acquisition {

class ComparisonAxis {
  public:
    static constexpr int kSlots = 3;
    static constexpr int kInitial = 10;

    // A study starts in `slot` (1..3): its maximum goes back to 10; the axis stays as it is.
    void reset(int slot);
    // `slot` asks for `maximum`: the axis becomes 0..maximum when no other slot asks for more.
    // Returns the new axis maximum when the axis changed.
    std::optional<int> raise(int slot, int maximum);
    [[nodiscard]] int maximum() const { return axis_; }

  private:
    std::array<int, kSlots> asked_{kInitial, kInitial, kInitial};
    int axis_ = kInitial;
};

}  // namespace torvel::acquisition
