// A study's stored indicator values as the results the LIS receives: code, text, units,
// decimals and reference range of each indicator that has a value.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/indicators.h"
#include "core/names_table.h"
#include "core/norm_rules.h"
#include "lis/lis_study.h"

namespace torvel::lis {

// Russian letters in Latin ("ИКК" -> "IKK", "щ" -> "shch"; "ъ" and "ь" are dropped); Latin
// letters and digits as they are; any other character '_'.
[[nodiscard]] std::string transliterate(std::string_view utf8);

// One result per slot that has a value, in slot order. The code is the designation in Latin (the
// field name "Dkk" when nothing of it is left), the text the designation and the name; decimals and
// units come from the display format ("0.0 мин": 1 and "мин"; a format without a number: 2 and
// none); the range and the flag from the norm row, when there is one.
[[nodiscard]] std::vector<LisResult> makeResults(const IndicatorFields& values, const NamesTable& names,
                                                 const NormIntervals* norms);

}  // namespace torvel::lis
