// Splits the byte stream that reaches an analyser into command frames. Frames
// carry no delimiter: a frame ends where the last two bytes are the CRC of the
// bytes before them. Bytes that form no frame within a short quiet time (or
// pile up beyond any command's size) are given up as one invalid frame.
#pragma once

#include <span>
#include <vector>

#include "device/crc.h"
#include "device/timers.h"

namespace torvel::device {

struct ReceivedFrame {
    Bytes text;  // the command text (without the CRC when valid; all bytes when not)
    bool crcValid = false;
};

class FrameSplitter {
  public:
    // Adds bytes received at `now`; returns the frames they completed.
    std::vector<ReceivedFrame> push(std::span<const std::uint8_t> bytes, Millis now);
    // Gives up bytes that have waited longer than the quiet time.
    std::vector<ReceivedFrame> flush(Millis now);
    [[nodiscard]] bool pending() const { return !buffer_.empty(); }

    static constexpr Millis kQuietTime{100};
    static constexpr std::size_t kMaxPending = kMaxCommandBytes + 2;

  private:
    Bytes buffer_;
    Millis last_{0};
};

}  // namespace torvel::device
