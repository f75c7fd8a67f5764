// Splits the byte stream that reaches an analyser into command frames. Frames
// carry no delimiter, and a shorter prefix of a frame can end in bytes that
// happen to be its CRC ("Freq=00292" + the CRC of "Freq=002920" does), so a
// frame ends where the bytes before a valid CRC form a whole command of the
// vocabulary. Text with a valid CRC that is no known command is taken, longest
// first, once the line has been quiet; what forms no frame at all is given up
// as one invalid frame then (or when it piles up beyond any command's size).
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

// Whether `text` (Windows-1251) is a whole command the analyser knows: the fixed
// commands, "R1="/"R2=" with three digits, "Freq=" with six, "T=dd,d", and any "LCD1=" text.
[[nodiscard]] bool isWholeCommand(std::span<const std::uint8_t> text);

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
    // Frames of known commands at the front of the buffer.
    void takeCommands(std::vector<ReceivedFrame>& frames);
    // Bytes of the whole command (with its CRC) starting at `at`; 0 when none does.
    [[nodiscard]] std::size_t commandLength(std::size_t at) const;
    // Bytes of the longest prefix from `at` that ends in its CRC; 0 when none does.
    [[nodiscard]] std::size_t longestValid(std::size_t at) const;
    // The front of the buffer when nothing more is coming for it: the longest
    // prefix with a valid CRC; when none has one, one invalid byte (`all`: every
    // byte up to where a frame begins).
    void takeFront(std::vector<ReceivedFrame>& frames, bool all);
    void take(std::vector<ReceivedFrame>& frames, std::size_t n, bool valid);

    Bytes buffer_;
    Millis last_{0};
};

}  // namespace torvel::device
