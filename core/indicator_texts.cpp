#include "core/indicator_texts.h"

#include "core/number_text.h"
#include "core/slot_map.h"

namespace torvel {

namespace {

constexpr int kKtaSlot = 7;

std::string bareText(int slot, double value, char sep) {
    switch (slotInfo(slot).kind) {
        case SlotKind::Amplitude:
            return generalText(value, sep);
        case SlotKind::Time:
            return formatValue(value, 1, sep);
        case SlotKind::Index:
            return formatValue(value, slot == kKtaSlot ? 1 : 2, sep);
        case SlotKind::Percent:
            return formatValue(value, 2, sep);
    }
    return generalText(value, sep);
}

}  // namespace

std::string liveIndicatorText(int slot, double value, char sep) {
    std::string text = bareText(slot, value, sep);
    switch (slotInfo(slot).kind) {
        case SlotKind::Time:
            return text + " мин.";
        case SlotKind::Percent:
            return text + " %";
        default:
            return text;
    }
}

std::string storedIndicatorText(int slot, double value, char sep) {
    return bareText(slot, value, sep);
}

}  // namespace torvel
