#include "core/norm_rules.h"

#include <cmath>

#include "core/names_table.h"
#include "core/number_text.h"

namespace torvel {

std::string normRangeText(double lower, double upper, char sep) {
    return generalText(lower, sep) + "..." + generalText(upper, sep);
}

std::string normHintText(double norm, double lower, double upper, char sep) {
    return "Норма: " + formatValue(norm, 2, sep) + " (" + formatValue(lower, 2, sep) + "..." +
           formatValue(upper, 2, sep) + ")";
}

std::string normValueText(int slot, double norm, char sep) {
    switch (slotInfo(slot).kind) {
        case SlotKind::Amplitude:
            return generalText(norm, sep);
        case SlotKind::Time:
            return generalText(norm, sep) + " мин";
        case SlotKind::Index:
            return formatWithPattern(norm, "0.00", sep);
        case SlotKind::Percent:
            return formatWithPattern(norm, "0.00", sep) + " %";
    }
    return generalText(norm, sep);
}

double setAsNormHalfWidth(int slot) {
    static constexpr std::array<double, kSlotCount> kHalfWidths = {
        10, 10, 0.4, 3, 10, 1.4, 5, 10, 2.5, 5, 10, 2.5, 3, 10, 5, 20, 2.5, 20, 5, 0.2};
    return kHalfWidths[static_cast<std::size_t>(slot - 1)];
}

NormValues normFromStudyValue(int slot, double value, const std::string& format) {
    const double h = setAsNormHalfWidth(slot);
    NormValues v{roundAsShown(value, format), roundAsShown(value - h, format),
                 roundAsShown(value + h, format)};
    const auto decimals = patternDecimals(format);
    const double step = decimals ? std::pow(10.0, -*decimals) : 0.0;
    // One shown step beyond the norm, or the next double where a step is lost in its magnitude.
    const auto beside = [&](double direction) {
        const double shifted = roundAsShown(v.norm + direction * step, format);
        return shifted * direction > v.norm * direction ? shifted
                                                        : std::nextafter(v.norm, direction * HUGE_VAL);
    };
    if (!(v.min < v.norm)) {
        v.min = beside(-1);
    }
    if (!(v.max > v.norm)) {
        v.max = beside(1);
    }
    return v;
}

NormEdit checkNewNorms(const std::array<std::array<std::string, 3>, kSlotCount>& cells, char sep) {
    NormEdit edit;
    for (std::size_t column = 0; column < 3; ++column) {
        for (std::size_t row = 0; row < cells.size(); ++row) {
            const auto v = parseNumber(cells[row][column], sep);
            if (!v) {
                edit.error = kNormNotNumbers;
                return edit;
            }
            auto& target = edit.values[row];
            (column == 0 ? target.norm : column == 1 ? target.min : target.max) = static_cast<double>(*v);
        }
    }
    for (const auto& v : edit.values) {
        if (!(v.min < v.norm)) {
            edit.error = kNormMinNotBelow;
            return edit;
        }
    }
    for (const auto& v : edit.values) {
        if (!(v.max > v.norm)) {
            edit.error = kNormMaxNotAbove;
            return edit;
        }
    }
    return edit;
}

}  // namespace torvel
