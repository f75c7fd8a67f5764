/*
 * Computes CRC-16/MODBUS from a 256-entry table built once at static initialisation. It uses the
 * CRC to append and check the two-byte trailer of command frames.
 */
#include "device/crc.h"

#include "core/cp1251.h"

namespace torvel::device {

namespace {
// Each entry is its index run through eight shift rounds of the reflected polynomial.
constexpr std::array<std::uint16_t, 256> makeTable() {
    std::array<std::uint16_t, 256> t{};
    for (unsigned i = 0; i < 256; ++i) {
        std::uint16_t c = static_cast<std::uint16_t>(i);
        for (int k = 0; k < 8; ++k) {
            c = (c & 1u) != 0 ? static_cast<std::uint16_t>((c >> 1) ^ 0xA001u)
                              : static_cast<std::uint16_t>(c >> 1);
        }
        t[i] = c;
    }
    return t;
}
}  // namespace

const std::array<std::uint16_t, 256> crctab = makeTable();

std::uint16_t crc16(const std::uint8_t* twoSym, std::size_t size) {
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < size; ++i) {
        // The low byte of the CRC, xored with the data byte, picks the entry, and the high byte
        // shifts down into the result.
        crc = static_cast<std::uint16_t>(crctab[(crc ^ twoSym[i]) & 0xFFu] ^ (crc >> 8));
    }
    return crc;
}

std::uint16_t crc16(std::span<const std::uint8_t> bytes) {
    return crc16(bytes.data(), bytes.size());
}

void appendCrc(Bytes& bytes) {
    const std::uint16_t crc = crc16(bytes);
    bytes.push_back(static_cast<std::uint8_t>(crc & 0xFFu));
    bytes.push_back(static_cast<std::uint8_t>(crc >> 8));
}

bool hasValidCrc(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 2) {
        return false;
    }
    const std::uint16_t crc = crc16(bytes.data(), bytes.size() - 2);
    return bytes[bytes.size() - 2] == (crc & 0xFFu) && bytes[bytes.size() - 1] == (crc >> 8);
}

Bytes buildFrame(std::string_view utf8Text) {
    const auto text = utf8ToCp1251(utf8Text);
    // A 30-byte text gives a 32-byte frame; a 31-byte text, an empty text or one that cannot be
    // encoded gives an empty frame.
    if (!text || text->empty() || text->size() > kMaxCommandBytes) {
        return {};
    }
    Bytes frame(text->begin(), text->end());
    appendCrc(frame);
    return frame;
}

}  // namespace torvel::device
