// The fixed order of the twenty indicators: slot k is stored in field Dkk.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace torvel {

inline constexpr int kSlotCount = 20;

enum class SlotKind { Amplitude, Time, Index, Percent };

struct SlotInfo {
    int slot;                      // 1..20
    std::string_view field;        // "D01".."D20"
    std::string_view designation;  // "A0", "ИКК", ...
    std::string_view variable;     // name of the indicator variable: "A0", "IKK", ...
    SlotKind kind;
    std::string_view defaultName;  // default name of the names table; empty where it has none
    std::string_view unit;
};

// kSlots[k - 1] describes slot k.
extern const std::array<SlotInfo, kSlotCount> kSlots;

[[nodiscard]] const SlotInfo& slotInfo(int slot);
// Slot of a field name ("D07" -> 7), or nothing.
[[nodiscard]] std::optional<int> slotOfField(std::string_view field);

}  // namespace torvel
