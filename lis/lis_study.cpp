#include "lis/lis_study.h"

namespace torvel::lis {

Flag flagOf(double value, const std::optional<double>& low, const std::optional<double>& high) {
    if (!low && !high) {
        return Flag::None;
    }
    if (low && value < *low) {
        return Flag::Low;
    }
    if (high && value > *high) {
        return Flag::High;
    }
    return Flag::Normal;
}

std::string_view flagCode(Flag flag) {
    switch (flag) {
        case Flag::Low:
            return "L";
        case Flag::High:
            return "H";
        case Flag::Normal:
            return "N";
        case Flag::None:
            break;
    }
    return {};
}

std::string_view sexCode(Sex sex) {
    switch (sex) {
        case Sex::Male:
            return "M";
        case Sex::Female:
            return "F";
        case Sex::Unknown:
            break;
    }
    return "U";
}

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

}  // namespace torvel::lis
