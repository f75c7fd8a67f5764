// Replies of the analyser: measurement packets, acknowledgements and set-up replies.
#include <cstddef>
#include <cstdint>
#include <span>

#include "device/packet.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    (void)torvel::device::decodePacket(bytes);
    (void)torvel::device::isValidMeasurementReply(bytes);
    (void)torvel::device::isValidSetupReply(bytes);
    (void)torvel::device::isAcknowledgement(bytes);
    return 0;
}
