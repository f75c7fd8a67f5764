#include "core/age.h"

#include <array>
#include <cmath>

#include "core/number_text.h"

namespace torvel {

namespace {
// One leap day per four whole years of 365 days.
long double leapDays(double days) {
    const auto whole = static_cast<long long>(std::trunc(days));
    return static_cast<long double>((whole / 365) / 4);
}
}  // namespace

std::string ageText(double days, char sep) {
    const double years = static_cast<double>((static_cast<long double>(days) - leapDays(days)) / 365.0L);
    return FormatData(generalText(years, sep), 1, sep) + " лет";
}

int ageGroupIndex(double days) {
    const long double a10 =
        std::nearbyint((static_cast<long double>(days) - leapDays(days)) / 365.0L * 10.0L);
    if (a10 < 30) {
        return 0;
    }
    const auto group = static_cast<long long>(a10) / 100 + 1;
    return group > 9 ? 9 : static_cast<int>(group);
}

int ageGroupBound(int groupIndex) {
    static constexpr std::array<int, 10> kBounds = {3, 10, 20, 30, 40, 50, 60, 70, 80, 150};
    return kBounds[static_cast<std::size_t>(groupIndex < 0 ? 0 : groupIndex > 9 ? 9 : groupIndex)];
}

}  // namespace torvel
