#include "core/slot_map.h"

#include <stdexcept>

namespace torvel {

namespace {
constexpr std::string_view kAmpUnit = "отн. ед.";
constexpr std::string_view kMinUnit = "мин";
constexpr std::string_view kRateUnit = "отн. ед./мин";
}  // namespace

const std::array<SlotInfo, kSlotCount> kSlots = {{
    {1, "D01", "A0", "A0", SlotKind::Amplitude, "Начальный показатель", kAmpUnit},
    {2, "D02", "A1", "A1", SlotKind::Amplitude, "Амплитуда контактной фазы коагуляции", kAmpUnit},
    {3, "D03", "T1", "T1", SlotKind::Time, "Время контактной фазы коагуляции", kMinUnit},
    {4, "D04", "ИКК", "IKK", SlotKind::Index, "Интенсивность контактной фазы коагуляции", kRateUnit},
    {5, "D05", "A2", "A2", SlotKind::Amplitude, "", kAmpUnit},
    {6, "D06", "T2", "T2", SlotKind::Time, "Время достижения константы тромбина", kMinUnit},
    {7, "D07", "КТА", "KTA", SlotKind::Index, "Константа тромбиновой активности", kRateUnit},
    {8, "D08", "A3", "A3", SlotKind::Amplitude, "", kAmpUnit},
    {9, "D09", "T3", "T3", SlotKind::Time, "Время свёртываемости крови", kMinUnit},
    {10, "D10", "ИКД", "IKD", SlotKind::Index, "Интенсивность коагуляционного драйва", kRateUnit},
    {11, "D11", "A4", "A4", SlotKind::Amplitude, "Амплитуда полимеризации сгустка", kAmpUnit},
    {12, "D12", "T4", "T4", SlotKind::Time, "Время полимеризации сгустка", kMinUnit},
    {13, "D13", "ИПС", "IPS", SlotKind::Index, "Интенсивность полимеризации сгустка", kRateUnit},
    {14, "D14", "A5", "A5", SlotKind::Amplitude, "", kAmpUnit},
    {15, "D15", "T5", "T5", SlotKind::Time, "Время форм.фибрин-тромбоц.структ.сгустка", kMinUnit},
    {16, "D16", "МА", "MA", SlotKind::Index, "Максимальная плотность сгустка", kAmpUnit},
    {17, "D17", "ИТС", "ITS", SlotKind::Index, "Интенсивность тотального свёртывания крови", kRateUnit},
    {18, "D18", "A6", "A6", SlotKind::Amplitude, "", kAmpUnit},
    {19, "D19", "T6", "T6", SlotKind::Time, "", kMinUnit},
    {20, "D20", "ИРЛС", "IRLS", SlotKind::Percent, "Интенсивность ретракции и лизиса сгустка", "%"},
}};

const SlotInfo& slotInfo(int slot) {
    if (slot < 1 || slot > kSlotCount) {
        throw std::out_of_range("slot number out of range");
    }
    return kSlots[static_cast<std::size_t>(slot - 1)];
}

std::optional<int> slotOfField(std::string_view field) {
    for (const auto& s : kSlots) {
        if (s.field == field) {
            return s.slot;
        }
    }
    return std::nullopt;
}

}  // namespace torvel
