// The byte stream that reaches an analyser, cut into deliveries at points and
// times the input chooses.
#include <cstddef>
#include <cstdint>
#include <span>

#include "device/frame_splitter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    torvel::device::FrameSplitter splitter;
    torvel::device::Millis now{0};
    std::size_t at = 0;
    while (at < size) {
        // One control byte: how many bytes come next and how long after the last delivery.
        const std::uint8_t control = data[at++];
        const std::size_t take = std::min<std::size_t>(1 + (control & 0x1F), size - at);
        now += torvel::device::Millis((control >> 5) * 40);
        (void)splitter.flush(now);
        for (const auto& frame : splitter.push({data + at, take}, now)) {
            if (frame.text.size() > torvel::device::FrameSplitter::kMaxPending) {
                __builtin_trap();  // a frame is never longer than what may pile up
            }
        }
        at += take;
    }
    (void)splitter.flush(now + torvel::device::FrameSplitter::kQuietTime * 2);
    if (splitter.pending()) {
        __builtin_trap();  // after the quiet time nothing is left waiting
    }
    return 0;
}
