#include "lis/mllp.h"

#include <algorithm>

namespace torvel::lis {

std::string mllpFrame(std::string_view message) {
    std::string out;
    out.reserve(message.size() + 3);
    out += kMllpStart;
    out += message;
    out += kMllpEnd;
    out += kMllpTrailer;
    return out;
}

void MllpReader::feed(std::string_view bytes) {
    while (!bytes.empty()) {
        if (state_ != State::InMessage) {
            // Outside a frame (or dropping an oversized one) only a start byte matters. The CR
            // after an end byte is skipped here too.
            const auto start = bytes.find(kMllpStart);
            if (state_ == State::Dropping) {
                const auto end = bytes.find(kMllpEnd);
                if (end != std::string_view::npos && end < start) {
                    state_ = State::Outside;
                    bytes.remove_prefix(end + 1);
                    continue;
                }
            }
            if (start == std::string_view::npos) {
                return;
            }
            state_ = State::InMessage;
            partial_.clear();
            bytes.remove_prefix(start + 1);
            continue;
        }
        const auto stop = std::min(bytes.find(kMllpEnd), bytes.find(kMllpStart));
        const auto take = std::min(stop, bytes.size());
        if (partial_.size() + take > max_) {
            overflow_ = true;
            state_ = State::Dropping;
            partial_.clear();
            partial_.shrink_to_fit();
            bytes.remove_prefix(take);
            continue;
        }
        partial_.append(bytes.substr(0, take));
        bytes.remove_prefix(take);
        if (bytes.empty()) {
            return;
        }
        if (bytes.front() == kMllpEnd) {
            done_.push_back(std::move(partial_));
            partial_.clear();
            state_ = State::Outside;
            bytes.remove_prefix(1);
        } else {
            partial_.clear();  // a new start: the sender gave up the message before it
            bytes.remove_prefix(1);
        }
    }
}

std::optional<std::string> MllpReader::next() {
    if (done_.empty()) {
        return std::nullopt;
    }
    auto m = std::move(done_.front());
    done_.pop_front();
    return m;
}

void MllpReader::reset() {
    state_ = State::Outside;
    overflow_ = false;
    partial_.clear();
    done_.clear();
}

}  // namespace torvel::lis
