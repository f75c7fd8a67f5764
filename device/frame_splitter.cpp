/*
 * Reassembles command frames from a byte stream that has no delimiters. push appends bytes and
 * cuts every known command whose CRC checks off the front. When more than kMaxPending bytes pile
 * up, push gives up the front bytes one at a time. After kQuietTime of silence, flush empties the
 * whole buffer into longest-valid frames and runs of invalid bytes. Frames always leave from the
 * front, in arrival order. push calls flush before it appends, so bytes left over from an earlier
 * burst are handed on as their own frames before new bytes are added.
 */
#include "device/frame_splitter.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "device/commands.h"

namespace torvel::device {

namespace {

bool digits(std::string_view s) {
    // An empty string is not digits, so "R1=" alone is no command.
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool numberCommand(std::string_view s, std::string_view prefix, std::size_t width) {
    return s.size() == prefix.size() + width && s.starts_with(prefix) && digits(s.substr(prefix.size()));
}

}  // namespace

// Fixed commands must match exactly. "T=" needs two digits, a comma and one digit, as in "T=37,0".
// Any text starting with "LCD1=" counts, "LCD1=" alone included.
bool isWholeCommand(std::span<const std::uint8_t> text) {
    const std::string_view s(reinterpret_cast<const char*>(text.data()), text.size());
    static constexpr std::array fixed = {commands::kSend,   commands::kLedOn,   commands::kLedOff,
                                         commands::kHeatOn, commands::kHeatOff, commands::kSaveSet,
                                         commands::kReset};
    if (std::find(fixed.begin(), fixed.end(), s) != fixed.end()) {
        return true;
    }
    if (numberCommand(s, "R1=", 3) || numberCommand(s, "R2=", 3) || numberCommand(s, "Freq=", 6)) {
        return true;
    }
    if (s.size() == 6 && s.starts_with("T=") && digits(s.substr(2, 2)) && s[4] == ',' &&
        digits(s.substr(5))) {
        return true;
    }
    return s.starts_with("LCD1=");
}

void FrameSplitter::take(std::vector<ReceivedFrame>& frames, std::size_t n, bool valid) {
    const auto end = buffer_.begin() + static_cast<std::ptrdiff_t>(n);
    // A valid frame keeps only its text, without the two CRC bytes; an invalid one keeps every
    // byte.
    frames.push_back({Bytes(buffer_.begin(), valid ? end - 2 : end), valid});
    buffer_.erase(buffer_.begin(), end);
}

std::size_t FrameSplitter::commandLength(std::size_t at) const {
    // The search goes shortest first, from one text byte plus the CRC, so the first length that
    // forms a whole command ends the frame. The prefix "Freq=00292" is not whole, because it has
    // only five digits, so the frame goes on.
    for (std::size_t n = 3; at + n <= buffer_.size() && n <= kMaxPending; ++n) {
        if (hasValidCrc({buffer_.data() + at, n}) && isWholeCommand({buffer_.data() + at, n - 2})) {
            return n;
        }
    }
    return 0;
}

void FrameSplitter::takeCommands(std::vector<ReceivedFrame>& frames) {
    // Only the front is tried, so a complete command behind bytes that form no command waits for
    // overflow or flush.
    for (std::size_t n = commandLength(0); n != 0; n = commandLength(0)) {
        take(frames, n, true);
    }
}

std::size_t FrameSplitter::longestValid(std::size_t at) const {
    // Longest first, down to three bytes; callers pass an `at` below the buffer size.
    for (std::size_t n = std::min(buffer_.size() - at, kMaxPending); n >= 3; --n) {
        if (hasValidCrc({buffer_.data() + at, n})) {
            return n;
        }
    }
    return 0;
}

void FrameSplitter::takeFront(std::vector<ReceivedFrame>& frames, bool all) {
    if (const std::size_t n = longestValid(0); n != 0) {
        take(frames, n, true);
        return;
    }
    // Garbage: one byte, or (`all`) every byte up to where a frame begins.
    std::size_t at = 1;
    // With five garbage bytes before a valid frame, flush gives one invalid 5-byte frame and then
    // the valid one.
    while (all && at < buffer_.size() && longestValid(at) == 0) {
        ++at;
    }
    take(frames, at, false);
}

std::vector<ReceivedFrame> FrameSplitter::push(std::span<const std::uint8_t> bytes, Millis now) {
    std::vector<ReceivedFrame> frames = flush(now);
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    last_ = now;
    takeCommands(frames);
    // Each takeFront removes at least one byte, so this loop ends.
    while (buffer_.size() > kMaxPending) {
        // No command is this long: what is at the front will never become one.
        takeFront(frames, false);
        takeCommands(frames);
    }
    return frames;
}

std::vector<ReceivedFrame> FrameSplitter::flush(Millis now) {
    std::vector<ReceivedFrame> frames;
    // Bytes are given up only after strictly more than the quiet time; after exactly 100 ms they
    // still wait.
    if (buffer_.empty() || now - last_ <= kQuietTime) {
        return frames;
    }
    while (!buffer_.empty()) {
        takeFront(frames, true);
        takeCommands(frames);
    }
    return frames;
}

}  // namespace torvel::device
