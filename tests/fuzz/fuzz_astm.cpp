// Bytes from a laboratory system: the E1381 receiver fed in pieces at times the input
// chooses, every message it hands over read by the record parser and the lookup reply
// reader, and the input itself read as one record.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lis/astm.h"
#include "lis/e1381.h"
#include "tests/support/manual_clock.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace torvel::lis;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    (void)astm::parseRecord(input).value(3, 2, 2);

    torvel::device::ManualClock clock;
    std::size_t replies = 0;
    std::size_t delivered = 0;
    e1381::E1381Receiver receiver([&](std::string_view b) { replies += b.size(); }, clock,
                                  [&](std::vector<std::string> records) {
                                      for (const std::string& r : records) {
                                          delivered += r.size();
                                          (void)astm::parseRecord(r).type();
                                      }
                                      (void)astm::parsePatientReply(records, "1");
                                  });
    std::size_t at = 0;
    while (at < size) {
        // One control byte: how many bytes come next and how long after the last piece.
        const std::uint8_t control = data[at++];
        const std::size_t take = std::min<std::size_t>(1 + (control & 0x3F), size - at);
        clock.advance(torvel::device::Millis((control >> 6) * 12000));
        receiver.onReceive(input.substr(at, take));
        at += take;
    }
    if (delivered > e1381::kMaxMessageBytes || replies > size) {
        __builtin_trap();  // never more kept than the bound, never more than one reply a byte
    }
    clock.advance(e1381::kReceiveTimeout);
    if (receiver.busy()) {
        __builtin_trap();  // silence always ends a transfer
    }
    return 0;
}
