// Base64 (the standard alphabet with '=' padding) for attachments carried in text messages.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace torvel::lis {

[[nodiscard]] std::string base64Encode(std::span<const std::uint8_t> bytes);
// Appends the encoding to `out` (no reallocation when `out` has room).
void appendBase64(std::string& out, std::span<const std::uint8_t> bytes);

}  // namespace torvel::lis
