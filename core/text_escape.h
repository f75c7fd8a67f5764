// Text from outside (an analyser, a file, a database) made safe to print: control
// characters and bytes that are not UTF-8 are shown escaped, long text is cut.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace torvel {

inline constexpr std::size_t kExcerptChars = 80;

// "\n", "\r", "\t", "\\xNN" for other control characters and stray bytes; at most
// `maxChars` characters of the text, then "…".
[[nodiscard]] std::string printableText(std::string_view text, std::size_t maxChars = kExcerptChars);

}  // namespace torvel
