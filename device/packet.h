// Replies of the analyser: measurement packets and acknowledgements.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "device/crc.h"

namespace torvel::device {

inline constexpr std::size_t kPacketSize = 23;
inline constexpr std::size_t kStudyBufferSize = 39;  // InByte_1, InByte_2
inline constexpr std::size_t kSetupBufferSize = 31;  // InByte_Answer, InByte_Answer_2

struct MeasurementPacket {
    std::uint16_t value = 0;     // bytes 0-1, big-endian
    std::string temperature;     // bytes 2-6, as sent ("37,00")
    std::uint8_t reserved[2]{};  // bytes 7-8, not interpreted
    std::string frequencyText;   // bytes 9-14
    std::string r1Text;          // bytes 15-17
    std::string r2Text;          // bytes 18-20
    // Plain decimal parses of the frequency and R1 fields (nothing when not digits).
    std::optional<int> frequency;
    std::optional<int> r1;
};

// Decodes the fields of a packet of at least 21 bytes (the CRC is not checked here).
[[nodiscard]] std::optional<MeasurementPacket> decodePacket(std::span<const std::uint8_t> bytes);

// A measurement reply is valid when it is exactly 23 bytes with a correct CRC.
// Other lengths are refused outright (see the note in packet.cpp).
[[nodiscard]] bool isValidMeasurementReply(std::span<const std::uint8_t> reply);

// A set-up reply is valid when it is 2..31 bytes and its last two bytes are the
// CRC of the bytes before them; shorter and longer replies are invalid.
[[nodiscard]] bool isValidSetupReply(std::span<const std::uint8_t> reply);

// A valid set-up reply that begins with "OK".
[[nodiscard]] bool isAcknowledgement(std::span<const std::uint8_t> reply);

// Builds a packet (what an analyser sends): fields padded or cut to their widths.
[[nodiscard]] Bytes encodePacket(std::uint16_t value, std::string_view temperature, int frequency, int r1,
                                 int r2);
// "OK" with its CRC.
[[nodiscard]] Bytes acknowledgement();

}  // namespace torvel::device
