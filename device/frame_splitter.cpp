#include "device/frame_splitter.h"

namespace torvel::device {

std::vector<ReceivedFrame> FrameSplitter::push(std::span<const std::uint8_t> bytes, Millis now) {
    std::vector<ReceivedFrame> frames = flush(now);
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    last_ = now;
    bool found = true;
    while (found && !buffer_.empty()) {
        found = false;
        for (std::size_t n = 3; n <= buffer_.size() && n <= kMaxPending; ++n) {
            if (hasValidCrc({buffer_.data(), n})) {
                frames.push_back(
                    {Bytes(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(n - 2)), true});
                buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(n));
                found = true;
                break;
            }
        }
        if (!found && buffer_.size() > kMaxPending) {
            // No command is this long: give up the oldest byte and look again.
            frames.push_back({Bytes(buffer_.begin(), buffer_.begin() + 1), false});
            buffer_.erase(buffer_.begin());
            found = true;
        }
    }
    return frames;
}

std::vector<ReceivedFrame> FrameSplitter::flush(Millis now) {
    std::vector<ReceivedFrame> frames;
    if (!buffer_.empty() && now - last_ > kQuietTime) {
        frames.push_back({buffer_, false});
        buffer_.clear();
    }
    return frames;
}

}  // namespace torvel::device
