#include "lis/study_results.h"

#include <array>

#include "core/slot_map.h"

namespace torvel::lis {

namespace {

// Latin for the capital letters А..Я (U+0410..U+042F), in order.
constexpr std::array<std::string_view, 32> kTranslitCyrillic = {
    "A", "B", "V", "G", "D", "E",  "ZH", "Z",  "I",  "Y",    "K", "L", "M", "N", "O",  "P",
    "R", "S", "T", "U", "F", "KH", "TS", "CH", "SH", "SHCH", "",  "Y", "",  "E", "YU", "YA"};

void translitAppend(std::string& out, char32_t c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
        out += static_cast<char>(c);
        return;
    }
    bool lower = false;
    if (c == 0x0401 || c == 0x0451) {  // Ё ё
        out += c == 0x0401 ? "E" : "e";
        return;
    }
    if (c >= 0x0430 && c <= 0x044F) {
        lower = true;
        c -= 0x20;
    }
    if (c >= 0x0410 && c <= 0x042F) {
        const auto latin = kTranslitCyrillic[c - 0x0410];
        for (const char l : latin) {
            out += lower ? static_cast<char>(l - 'A' + 'a') : l;
        }
        return;
    }
    out += '_';
}

// The next code point of UTF-8 text; a broken sequence gives U+FFFD and moves one byte on.
char32_t translitNextCodePoint(std::string_view s, std::size_t& i) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || i + n > s.size()) {
        ++i;
        return 0xFFFD;
    }
    char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
    for (std::size_t k = 1; k < n; ++k) {
        const auto cb = static_cast<unsigned char>(s[i + k]);
        if ((cb & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        c = (c << 6) | (cb & 0x3F);
    }
    i += n;
    return c;
}

std::string resultsTrimmed(std::string_view s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = s.find_last_not_of(" \t");
    return std::string(s.substr(first, last - first + 1));
}

// The text after the format's number pattern.
std::string resultsUnitsOf(const std::string& format) {
    const auto last = format.find_last_of("0#");
    if (last == std::string::npos) {
        return {};
    }
    return resultsTrimmed(std::string_view(format).substr(last + 1));
}

}  // namespace

std::string transliterate(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        translitAppend(out, translitNextCodePoint(utf8, i));
    }
    return out;
}

std::vector<LisResult> makeResults(const IndicatorFields& values, const NamesTable& names,
                                   const NormIntervals* norms) {
    std::vector<LisResult> out;
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        const auto k = static_cast<std::size_t>(slot - 1);
        if (!values[k]) {
            continue;
        }
        const NameRow& row = names.row(slot);
        LisResult r;
        r.slot = slot;
        r.code = transliterate(row.designation);
        if (r.code.find_first_not_of('_') == std::string::npos) {
            r.code = std::string(slotInfo(slot).field);
        }
        r.text = row.name.empty() ? row.designation : row.designation + " " + row.name;
        r.value = *values[k];
        r.decimals = patternDecimals(row.format).value_or(2);
        r.units = resultsUnitsOf(row.format);
        if (norms) {
            r.low = norms->min[k];
            r.high = norms->max[k];
        }
        r.flag = flagOf(r.value, r.low, r.high);
        out.push_back(std::move(r));
    }
    return out;
}

}  // namespace torvel::lis
