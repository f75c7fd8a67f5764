// The time axis of the combined chart of the running studies: each slot (an
// analyser's number) asks for a maximum; the axis follows the widest.
#pragma once

#include <array>
#include <optional>

namespace torvel::acquisition {

class ComparisonAxis {
  public:
    static constexpr int kSlots = 8;
    static constexpr int kInitial = 10;

    // A study starts in `slot` (1..kSlots): its maximum goes back to 10; the axis stays as it is.
    void reset(int slot);
    // `slot` asks for `maximum`: the axis becomes 0..maximum when no other slot asks for more.
    // Returns the new axis maximum when the axis changed.
    std::optional<int> raise(int slot, int maximum);
    [[nodiscard]] int maximum() const { return axis_; }

  private:
    static std::array<int, kSlots> filled() {
        std::array<int, kSlots> a{};
        a.fill(kInitial);
        return a;
    }

    std::array<int, kSlots> asked_ = filled();
    int axis_ = kInitial;
};

}  // namespace torvel::acquisition
