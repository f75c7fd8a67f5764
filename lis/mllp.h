// MLLP, the framing of HL7 messages on a TCP stream: 0x0B, the message, 0x1C 0x0D.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace torvel::lis {

inline constexpr char kMllpStart = 0x0B;
inline constexpr char kMllpEnd = 0x1C;
inline constexpr char kMllpTrailer = 0x0D;

[[nodiscard]] std::string mllpFrame(std::string_view message);

// Cuts the messages out of a byte stream, whatever pieces it arrives in. Bytes outside a frame
// are skipped; a start byte inside a message begins a new one (the sender started over). A
// message that grows beyond the limit is dropped with the rest of its frame and overflow() turns
// true, so that an endless stream costs no more than the limit.
class MllpReader {
  public:
    static constexpr std::size_t kDefaultMaxMessage = 16u << 20;

    explicit MllpReader(std::size_t maxMessage = kDefaultMaxMessage) : max_(maxMessage) {}

    void feed(std::string_view bytes);
    // The next whole message, oldest first.
    [[nodiscard]] std::optional<std::string> next();
    // Whether a message was dropped for its size since the start or the last reset().
    [[nodiscard]] bool overflow() const { return overflow_; }
    // Whether part of a message is waiting for the rest.
    [[nodiscard]] bool inMessage() const { return state_ == State::InMessage; }
    // Forgets everything: a new connection.
    void reset();

  private:
    enum class State { Outside, InMessage, Dropping };
    std::size_t max_;
    State state_ = State::Outside;
    bool overflow_ = false;
    std::string partial_;
    std::deque<std::string> done_;
};

}  // namespace torvel::lis
