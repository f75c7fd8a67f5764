#include "core/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace torvel {

namespace {
constexpr int kGeneralDigits = 15;
}

std::string generalText(long double value, char sep) {
    if (std::isnan(value)) {
        return "NAN";
    }
    if (std::isinf(value)) {
        return value < 0 ? "-INF" : "INF";
    }
    if (value == 0) {
        return "0";
    }
    // Scientific with 14 decimals: correctly rounded to 15 significant digits,
    // and independent of the C locale's decimal point.
    char buf[64];
    const auto res =
        std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, kGeneralDigits - 1);
    std::string s(buf, res.ptr);
    const bool negative = s.front() == '-';
    if (negative) {
        s.erase(0, 1);
    }
    const auto ePos = s.find('e');
    const int exponent = std::atoi(s.c_str() + ePos + 1);
    std::string digits;
    for (std::size_t i = 0; i < ePos; ++i) {
        if (s[i] != '.') {
            digits.push_back(s[i]);
        }
    }
    while (digits.size() > 1 && digits.back() == '0') {
        digits.pop_back();
    }

    std::string out = negative ? "-" : "";
    if (exponent < -5 || exponent >= kGeneralDigits) {
        out += digits.substr(0, 1);
        if (digits.size() > 1) {
            out += sep;
            out += digits.substr(1);
        }
        out += 'E';
        out += std::to_string(exponent);
        return out;
    }
    if (exponent < 0) {
        out += '0';
        out += sep;
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out += digits;
        return out;
    }
    const auto intDigits = static_cast<std::size_t>(exponent + 1);
    if (digits.size() <= intDigits) {
        out += digits;
        out.append(intDigits - digits.size(), '0');
    } else {
        out += digits.substr(0, intDigits);
        out += sep;
        out += digits.substr(intDigits);
    }
    return out;
}

std::optional<long double> parseNumber(std::string_view text, char sep) {
    std::string s(text);
    for (auto& c : s) {
        if (c == sep) {
            c = '.';
        } else if (c == '.' && sep != '.') {
            return std::nullopt;  // a foreign separator is not a number here
        }
    }
    if (s.empty()) {
        return std::nullopt;
    }
    const char* first = s.data();
    if (*first == '+') {
        ++first;  // from_chars takes no plus sign
    }
    long double value = 0;
    const auto [ptr, ec] = std::from_chars(first, s.data() + s.size(), value);
    if (ec != std::errc() || ptr != s.data() + s.size()) {
        return std::nullopt;
    }
    // Every number read is kept as a double: "inf", "nan" and what overflows one ("1e400")
    // would be stored as no number at all, and a bound of infinity judges nothing.
    if (!std::isfinite(static_cast<double>(value))) {
        return std::nullopt;
    }
    return value;
}

std::string FormatData(std::string_view text, int n, char sep) {
    const auto value = parseNumber(text, sep);
    if (!value) {
        return std::string(text);
    }
    long double scale = 1;
    for (int i = 0; i < n; ++i) {
        scale *= 10;
    }
    // nearbyint follows the default rounding mode: to nearest, ties to even.
    const long double rounded = std::nearbyint(*value * scale) / scale;
    return generalText(rounded, sep);
}

std::string formatValue(double value, int n, char sep) {
    return FormatData(generalText(value, sep), n, sep);
}

std::string roundTripText(double value) {
    char buf[64];
    const auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value);
    (void)ec;  // 64 characters always suffice for a double
    return std::string(buf, ptr);
}

}  // namespace torvel
