// The ASTM E1381 (LIS1-A) low-level protocol: frames, and the sending and receiving
// sides as state machines over a byte sink and injected timers. The bytes that arrive
// are given to onReceive in whatever pieces the link delivers them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "device/timers.h"

namespace torvel::lis::e1381 {

inline constexpr char kEnq = 0x05;
inline constexpr char kAck = 0x06;
inline constexpr char kNak = 0x15;
inline constexpr char kEot = 0x04;
inline constexpr char kStx = 0x02;
inline constexpr char kEtx = 0x03;
inline constexpr char kEtb = 0x17;
inline constexpr char kCr = 0x0D;
inline constexpr char kLf = 0x0A;

// At most this many characters of text in one frame; a longer record goes on in the next.
inline constexpr std::size_t kMaxFrameText = 240;
// STX, frame number, text, ETB/ETX, two checksum digits, CR, LF.
inline constexpr std::size_t kMaxFrameBytes = kMaxFrameText + 7;

// The timers and counters of LIS1-A (E1381):
// - the sender waits 15 s for the reply to its ENQ or to a frame, then terminates (EOT);
// - the receiver waits 30 s for the next frame or EOT, then goes back to neutral;
// - a NAK to the ENQ (receiver busy): at least 10 s before the next ENQ;
// - contention (an ENQ answers our ENQ): the instrument (this workstation) has priority; the
//   computer system stops and gets ready to receive, and the instrument sends its next ENQ
//   after at least 1 s (the computer system's own retry waits 20 s);
// - a frame is retransmitted at most 6 times; at the seventh NAK the sender aborts (EOT);
// - an EOT instead of ACK is the receiver's interrupt request: the frame counts as
//   accepted, and the sender need not stop; this one finishes the message it is sending.
inline constexpr device::Millis kReplyTimeout{15000};
inline constexpr device::Millis kReceiveTimeout{30000};
inline constexpr device::Millis kBusyWait{10000};
inline constexpr device::Millis kContentionWait{1000};
inline constexpr int kMaxRetransmissions = 6;
// Not in the standard: how often a busy or contended establishment is tried before giving up.
inline constexpr int kMaxEstablishAttempts = 6;
// Bounds of what the receiver keeps of one message.
inline constexpr std::size_t kMaxRecordBytes = 64 * 1024;
inline constexpr std::size_t kMaxMessageBytes = 4 * 1024 * 1024;

// The checksum of a frame: the sum modulo 256 of the bytes from the frame number up to and
// including ETB or ETX, as two upper-case hex digits.
[[nodiscard]] std::string checksum(std::string_view numberToTerminator);
// One frame: STX FN text ETB|ETX C1 C2 CR LF.
[[nodiscard]] std::string frame(int number, std::string_view text, bool last);
// The frames of a message, one record after the other (each record ends with CR in the
// text; a record over 240 characters takes several frames), numbered 1..7, 0, 1, … .
[[nodiscard]] std::vector<std::string> framesOf(const std::vector<std::string>& records);

using ByteSink = std::function<void(std::string_view bytes)>;

class E1381Receiver;

// The instrument's sending side: one message at a time.
class E1381Sender {
  public:
    struct Outcome {
        bool done = false;
        std::string reason;  // for the user when not done
    };
    using OutcomeHandler = std::function<void(const Outcome&)>;

    E1381Sender(ByteSink sink, device::TimerFactory& timers, OutcomeHandler onOutcome);
    ~E1381Sender();
    E1381Sender(const E1381Sender&) = delete;
    E1381Sender& operator=(const E1381Sender&) = delete;

    // While this side waits after contention or is idle, the bytes from the LIS go to
    // `receiver` (which answers on the same line); without one, an ENQ is answered NAK.
    void setReceiver(E1381Receiver* receiver) { receiver_ = receiver; }

    // Starts sending the records (text bytes in the link's character set); the outcome comes
    // later. False (and no outcome) when a message is still on its way or there are no records.
    bool send(const std::vector<std::string>& records);
    void onReceive(std::string_view bytes);
    // Stops at once without a word on the line (the link closed).
    void reset();

    [[nodiscard]] bool busy() const { return state_ != State::Idle; }
    // How many times the current frame was sent again after a NAK.
    [[nodiscard]] int retransmissions() const { return retransmissions_; }

  private:
    enum class State { Idle, Establishing, Waiting, Transfer };
    void onByte(char b);
    void establish();
    void sendFrame();
    void waitBeforeEstablishing(device::Millis wait, const char* reasonIfExhausted);
    void timeout();
    void finish(bool done, std::string reason);

    ByteSink sink_;
    device::TimerFactory& timers_;
    OutcomeHandler onOutcome_;
    E1381Receiver* receiver_ = nullptr;
    std::unique_ptr<device::Timer> timer_;
    State state_ = State::Idle;
    std::vector<std::string> frames_;
    std::size_t next_ = 0;
    int retransmissions_ = 0;
    int attempts_ = 0;
};

// The receiving side: answers ENQ, checks and acknowledges frames, assembles records and
// hands over the message at EOT: the records up to the last L record (an unfinished message
// after it is dropped). An ENQ between frames starts the transfer over.
class E1381Receiver {
  public:
    using MessageHandler = std::function<void(std::vector<std::string> records)>;

    E1381Receiver(ByteSink sink, device::TimerFactory& timers, MessageHandler onMessage);
    ~E1381Receiver();
    E1381Receiver(const E1381Receiver&) = delete;
    E1381Receiver& operator=(const E1381Receiver&) = delete;

    void onReceive(std::string_view bytes);
    void reset();

    [[nodiscard]] bool busy() const { return receiving_; }
    // Frames refused (checksum, number, form or size) since the start.
    [[nodiscard]] int rejectedFrames() const { return rejected_; }
    // Messages given up because the sender fell silent for 30 s.
    [[nodiscard]] int timedOut() const { return timedOut_; }

  private:
    void onByte(char b);
    void frameEnded();
    void reply(char b);
    void abandon();

    ByteSink sink_;
    device::TimerFactory& timers_;
    MessageHandler onMessage_;
    std::unique_ptr<device::Timer> timer_;
    bool receiving_ = false;
    bool inFrame_ = false;
    bool overlong_ = false;
    bool anyFrame_ = false;  // a frame of this transfer was accepted (a repeat of it is possible)
    int expected_ = 1;
    std::string frame_;
    std::string record_;
    std::vector<std::string> records_;
    std::size_t messageBytes_ = 0;
    int rejected_ = 0;
    int timedOut_ = 0;
};

}  // namespace torvel::lis::e1381
