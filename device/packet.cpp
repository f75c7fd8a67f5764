#include "device/packet.h"

#include <charconv>
#include <cstdio>

namespace torvel::device {

namespace {

std::string field(std::span<const std::uint8_t> bytes, std::size_t from, std::size_t size) {
    return {bytes.begin() + static_cast<std::ptrdiff_t>(from),
            bytes.begin() + static_cast<std::ptrdiff_t>(from + size)};
}

std::optional<int> decimal(const std::string& s) {
    int v = 0;
    const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || ptr != s.data() + s.size()) {
        return std::nullopt;
    }
    return v;
}

}  // namespace

std::optional<MeasurementPacket> decodePacket(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kPacketSize - 2) {
        return std::nullopt;
    }
    MeasurementPacket p;
    p.value = static_cast<std::uint16_t>((bytes[0] << 8) | bytes[1]);
    p.temperature = field(bytes, 2, 5);
    p.reserved[0] = bytes[7];
    p.reserved[1] = bytes[8];
    p.frequencyText = field(bytes, 9, 6);
    p.r1Text = field(bytes, 15, 3);
    p.r2Text = field(bytes, 18, 3);
    p.frequency = decimal(p.frequencyText);
    p.r1 = decimal(p.r1Text);
    return p;
}

// The study buffer of the earlier program compared bytes 21-22 of its 39-byte
// buffer whatever the reply's length, so a short reply could pass on stale
// bytes of an earlier one. Only a whole 23-byte packet is accepted here.
bool isValidMeasurementReply(std::span<const std::uint8_t> reply) {
    return reply.size() == kPacketSize && hasValidCrc(reply);
}

bool isValidSetupReply(std::span<const std::uint8_t> reply) {
    return reply.size() >= 2 && reply.size() <= kSetupBufferSize && hasValidCrc(reply);
}

bool isAcknowledgement(std::span<const std::uint8_t> reply) {
    return isValidSetupReply(reply) && reply.size() >= 4 && reply[0] == 'O' && reply[1] == 'K';
}

Bytes encodePacket(std::uint16_t value, std::string_view temperature, int frequency, int r1, int r2) {
    Bytes b;
    b.push_back(static_cast<std::uint8_t>(value >> 8));
    b.push_back(static_cast<std::uint8_t>(value & 0xFFu));
    std::string t(temperature.substr(0, 5));
    t.resize(5, ' ');
    b.insert(b.end(), t.begin(), t.end());
    b.push_back('0');
    b.push_back('0');
    char buf[16];
    std::snprintf(buf, sizeof buf, "%06d%03d%03d", frequency % 1000000, r1 % 1000, r2 % 1000);
    b.insert(b.end(), buf, buf + 12);
    appendCrc(b);
    return b;
}

Bytes acknowledgement() {
    Bytes b{'O', 'K'};
    appendCrc(b);
    return b;
}

}  // namespace torvel::device
