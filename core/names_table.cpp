#include "core/names_table.h"

#include <charconv>
#include <cmath>

#include "core/number_text.h"

namespace torvel {

namespace {
const char* const kSections[] = {"Col_1", "Col_2", "Col_3"};
}

const std::array<NameRow, kSlotCount>& NamesTable::builtIn() {
    static const std::array<NameRow, kSlotCount> rows = [] {
        std::array<NameRow, kSlotCount> r;
        for (int k = 1; k <= kSlotCount; ++k) {
            const auto& s = slotInfo(k);
            std::string format;
            switch (s.kind) {
                case SlotKind::Time:
                    format = "0.0 мин";
                    break;
                case SlotKind::Index:
                    format = "0.00";
                    break;
                case SlotKind::Percent:
                    format = "0.00 %";
                    break;
                case SlotKind::Amplitude:
                    break;
            }
            r[static_cast<std::size_t>(k - 1)] = {std::string(s.defaultName), std::string(s.designation),
                                                  format};
        }
        return r;
    }();
    return rows;
}

NamesTable::NamesTable() : rows_(builtIn()) {}

void NamesTable::read(const IniFile& file) {
    rows_ = builtIn();
    for (int c = 0; c < 3; ++c) {
        for (int k = 1; k <= kSlotCount; ++k) {
            const auto v = file.value(kSections[c], "Row_" + std::to_string(k));
            if (!v) {
                continue;
            }
            NameRow& r = row(k);
            (c == 0 ? r.name : c == 1 ? r.designation : r.format) = *v;
        }
    }
}

void NamesTable::write(IniFile& file) const {
    for (int c = 0; c < 3; ++c) {
        for (int k = 1; k <= kSlotCount; ++k) {
            const NameRow& r = row(k);
            file.setValue(kSections[c], "Row_" + std::to_string(k),
                          c == 0   ? r.name
                          : c == 1 ? r.designation
                                   : r.format);
        }
    }
}

std::string formatWithPattern(double value, const std::string& pattern, char sep) {
    const auto first = pattern.find_first_of("0#");
    if (pattern.empty() || first == std::string::npos) {
        return pattern.empty() ? generalText(value, sep) : pattern;
    }
    auto last = pattern.find_last_of("0#");
    const auto dot = pattern.find('.', first);
    const bool fraction = dot != std::string::npos && dot < last;
    int decimals = 0;
    if (fraction) {
        for (auto i = dot + 1; i <= last; ++i) {
            decimals += pattern[i] == '0' || pattern[i] == '#' ? 1 : 0;
        }
    }
    // Every "0" before the point is a digit always shown: "000" shows 5 as "005".
    std::size_t integerDigits = 0;
    for (auto i = first; i < (fraction ? dot : last + 1); ++i) {
        integerDigits += pattern[i] == '0' ? 1 : 0;
    }
    const std::string prefix = pattern.substr(0, first);
    const std::string suffix = pattern.substr(last + 1);
    // Infinities and NaN as "INF", "-INF", "NAN"; from 1e15 on, where the general text turns
    // scientific, in that form too rather than as hundreds of digits.
    if (!(std::fabs(value) < 1e15)) {
        return prefix + generalText(value, sep) + suffix;
    }
    // Half away from zero, on the decimal digits of the value; a pattern with
    // more decimals than the scale can hold prints the value as it is.
    const long double scale = std::pow(10.0L, decimals);
    const long double scaled = static_cast<long double>(value) * scale;
    const long double rounded = std::isfinite(scaled) ? std::round(scaled) / scale : value;
    // Room for the 16 digits before the point, sign, point and the decimals asked for.
    std::string number(static_cast<std::size_t>(decimals) + 32, '\0');
    const auto res = std::to_chars(number.data(), number.data() + number.size(), rounded,
                                   std::chars_format::fixed, decimals);
    if (res.ec != std::errc()) {
        return prefix + generalText(value, sep) + suffix;
    }
    number.resize(static_cast<std::size_t>(res.ptr - number.data()));
    const std::size_t sign = number.front() == '-' ? 1 : 0;
    const std::size_t shown = std::min(number.find('.'), number.size()) - sign;
    if (shown < integerDigits) {
        number.insert(sign, integerDigits - shown, '0');
    }
    for (auto& ch : number) {
        if (ch == '.') {
            ch = sep;
        }
    }
    if (number.find_first_not_of("-0,.") == std::string::npos) {
        if (number.front() == '-') {
            number.erase(0, 1);  // no "-0,0"
        }
    }
    return prefix + number + suffix;
}

std::optional<int> patternDecimals(const std::string& pattern) {
    const auto first = pattern.find_first_of("0#");
    if (first == std::string::npos) {
        return std::nullopt;
    }
    const auto last = pattern.find_last_of("0#");
    const auto dot = pattern.find('.', first);
    int decimals = 0;
    if (dot != std::string::npos && dot < last) {
        for (auto i = dot + 1; i <= last; ++i) {
            decimals += pattern[i] == '0' || pattern[i] == '#' ? 1 : 0;
        }
    }
    return decimals;
}

double roundAsShown(double value, const std::string& pattern) {
    const auto decimals = patternDecimals(pattern);
    if (!decimals || !std::isfinite(value)) {
        return value;
    }
    const long double scale = std::pow(10.0L, *decimals);
    return static_cast<double>(std::round(static_cast<long double>(value) * scale) / scale);
}

}  // namespace torvel
