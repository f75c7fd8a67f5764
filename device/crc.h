// CRC-16/MODBUS and command frames.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace torvel::device {

using Bytes = std::vector<std::uint8_t>;

// The standard table of CRC-16/MODBUS (reflected polynomial 0xA001).
extern const std::array<std::uint16_t, 256> crctab;

// CRC-16/MODBUS (initial 0xFFFF, no final xor) of `size` bytes. This returns the
// plain CRC; on the wire it travels low byte first.
[[nodiscard]] std::uint16_t crc16(const std::uint8_t* twoSym, std::size_t size);
[[nodiscard]] std::uint16_t crc16(std::span<const std::uint8_t> bytes);

// Appends the CRC of everything in `bytes`, low byte first.
void appendCrc(Bytes& bytes);

// Whether the last two bytes are the CRC (low byte first) of the bytes before them.
[[nodiscard]] bool hasValidCrc(std::span<const std::uint8_t> bytes);

// A command frame: the command text in Windows-1251 followed by its CRC. The text
// is given in UTF-8; characters outside Windows-1251 and texts of more than 30
// bytes give an empty frame.
[[nodiscard]] Bytes buildFrame(std::string_view utf8Text);

// The longest command text a frame may carry.
inline constexpr std::size_t kMaxCommandBytes = 30;

[[nodiscard]] inline Bytes toBytes(std::string_view s) {
    return {s.begin(), s.end()};
}

}  // namespace torvel::device
