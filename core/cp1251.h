// Windows-1251, the code page of the analyser's display texts and of settings
// files written by the earlier Windows program.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace torvel {

// Converts Windows-1251 bytes to UTF-8 (every byte has a meaning; 0x98 becomes U+FFFD).
[[nodiscard]] std::string cp1251ToUtf8(std::string_view bytes);
// Converts UTF-8 to Windows-1251; nothing when a character has no Windows-1251 byte
// or the text is not valid UTF-8.
[[nodiscard]] std::optional<std::string> utf8ToCp1251(std::string_view utf8);
// Whether the bytes are well-formed UTF-8.
[[nodiscard]] bool isValidUtf8(std::string_view bytes);

}  // namespace torvel
