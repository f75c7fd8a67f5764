#include "lis/e1381.h"

#include <utility>

#include "core/text_escape.h"
#include "lis/lis_texts.h"

namespace torvel::lis::e1381 {

namespace {

constexpr std::string_view kE1381Hex = "0123456789ABCDEF";

void e1381Log(device::TimerFactory& timers, device::LogLevel level, std::string text) {
    timers.logSink().write(device::LogCategory::Lis, level, [&] { return std::move(text); });
}

}  // namespace

std::string checksum(std::string_view numberToTerminator) {
    unsigned sum = 0;
    for (const char c : numberToTerminator) {
        sum += static_cast<unsigned char>(c);
    }
    sum &= 0xFF;
    return {kE1381Hex[sum >> 4], kE1381Hex[sum & 0xF]};
}

std::string frame(int number, std::string_view text, bool last) {
    std::string body;
    body.reserve(text.size() + 2);
    body.push_back(static_cast<char>('0' + (number & 7)));
    body += text;
    body.push_back(last ? kEtx : kEtb);
    std::string out;
    out.reserve(body.size() + 5);
    out.push_back(kStx);
    out += body;
    out += checksum(body);
    out.push_back(kCr);
    out.push_back(kLf);
    return out;
}

std::vector<std::string> framesOf(const std::vector<std::string>& records) {
    std::vector<std::string> frames;
    int number = 1;
    for (const std::string& record : records) {
        const std::string text = record + kCr;
        for (std::size_t at = 0; at < text.size(); at += kMaxFrameText) {
            const bool last = at + kMaxFrameText >= text.size();
            frames.push_back(frame(number, std::string_view(text).substr(at, kMaxFrameText), last));
            number = (number + 1) % 8;
        }
    }
    return frames;
}

// ---------------------------------------------------------------------------------------
// Sender

E1381Sender::E1381Sender(ByteSink sink, device::TimerFactory& timers, OutcomeHandler onOutcome)
    : sink_(std::move(sink)),
      timers_(timers),
      onOutcome_(std::move(onOutcome)),
      timer_(timers.create([this] { timeout(); }, false)) {}

E1381Sender::~E1381Sender() = default;

bool E1381Sender::send(const std::vector<std::string>& records) {
    if (state_ != State::Idle || records.empty()) {
        return false;
    }
    frames_ = framesOf(records);
    next_ = 0;
    retransmissions_ = 0;
    attempts_ = 0;
    establish();
    return true;
}

void E1381Sender::reset() {
    timer_->stop();
    state_ = State::Idle;
    frames_.clear();
}

void E1381Sender::establish() {
    ++attempts_;
    state_ = State::Establishing;
    sink_(std::string_view(&kEnq, 1));
    timer_->start(kReplyTimeout);
}

void E1381Sender::sendFrame() {
    sink_(frames_[next_]);
    timer_->start(kReplyTimeout);
}

void E1381Sender::waitBeforeEstablishing(device::Millis wait, const char* reasonIfExhausted) {
    if (attempts_ >= kMaxEstablishAttempts) {
        finish(false, reasonIfExhausted);
        return;
    }
    state_ = State::Waiting;
    timer_->start(wait);
}

void E1381Sender::onReceive(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (state_ == State::Idle || state_ == State::Waiting) {
            // Not our turn: the line belongs to the LIS's message, if it sends one.
            if (receiver_ != nullptr) {
                receiver_->onReceive(bytes.substr(i));
                return;
            }
            if (bytes[i] == kEnq) {
                sink_(std::string_view(&kNak, 1));
            }
            continue;
        }
        onByte(bytes[i]);
    }
}

void E1381Sender::onByte(char b) {
    if (state_ == State::Establishing) {
        if (b == kAck) {
            state_ = State::Transfer;
            sendFrame();
        } else if (b == kNak) {
            e1381Log(timers_, device::LogLevel::Info, "ASTM: the LIS is busy (NAK to ENQ)");
            waitBeforeEstablishing(kBusyWait, texts::kAstmBusy);
        } else if (b == kEnq) {
            // Contention: the instrument side has priority; the LIS yields, and our next
            // ENQ follows after the pause.
            e1381Log(timers_, device::LogLevel::Info, "ASTM: contention, ENQ again after 1 s");
            waitBeforeEstablishing(kContentionWait, texts::kAstmLineTaken);
        }
        return;
    }
    // Transfer: the reply to the frame just sent.
    if (b == kAck || b == kEot) {
        if (b == kEot) {
            e1381Log(timers_, device::LogLevel::Info,
                     "ASTM: the LIS asks to interrupt; the message is finished");
        }
        retransmissions_ = 0;
        if (++next_ == frames_.size()) {
            sink_(std::string_view(&kEot, 1));
            finish(true, {});
        } else {
            sendFrame();
        }
    } else if (b == kNak) {
        if (retransmissions_ >= kMaxRetransmissions) {
            sink_(std::string_view(&kEot, 1));
            finish(false, texts::kAstmFrameRejected);
            return;
        }
        ++retransmissions_;
        e1381Log(timers_, device::LogLevel::Warning,
                 "ASTM: NAK, frame sent again (" + std::to_string(retransmissions_) + ")");
        sendFrame();
    }
}

void E1381Sender::timeout() {
    switch (state_) {
        case State::Establishing:
        case State::Transfer:
            sink_(std::string_view(&kEot, 1));
            finish(false, texts::kAstmNoReply);
            break;
        case State::Waiting:
            if (receiver_ != nullptr && receiver_->busy()) {
                timer_->start(kBusyWait);  // the LIS's message is still coming in
            } else {
                establish();
            }
            break;
        case State::Idle:
            break;
    }
}

void E1381Sender::finish(bool done, std::string reason) {
    timer_->stop();
    state_ = State::Idle;
    frames_.clear();
    e1381Log(timers_, done ? device::LogLevel::Info : device::LogLevel::Warning,
             done ? std::string("ASTM: message accepted") : "ASTM: message not sent: " + reason);
    if (onOutcome_) {
        onOutcome_(Outcome{done, std::move(reason)});
    }
}

// ---------------------------------------------------------------------------------------
// Receiver

E1381Receiver::E1381Receiver(ByteSink sink, device::TimerFactory& timers, MessageHandler onMessage)
    : sink_(std::move(sink)),
      timers_(timers),
      onMessage_(std::move(onMessage)),
      timer_(timers.create([this] { abandon(); }, false)) {}

E1381Receiver::~E1381Receiver() = default;

void E1381Receiver::reset() {
    timer_->stop();
    receiving_ = false;
    inFrame_ = false;
    overlong_ = false;
    anyFrame_ = false;
    frame_.clear();
    record_.clear();
    records_.clear();
    messageBytes_ = 0;
}

void E1381Receiver::onReceive(std::string_view bytes) {
    for (const char b : bytes) {
        onByte(b);
    }
}

void E1381Receiver::reply(char b) {
    sink_(std::string_view(&b, 1));
    timer_->start(kReceiveTimeout);
}

void E1381Receiver::onByte(char b) {
    if (b == kEnq && !inFrame_) {
        if (receiving_) {
            // The sender starts over (it gave up on this transfer and its EOT was lost).
            e1381Log(timers_, device::LogLevel::Warning, "ASTM: ENQ during a transfer, started over");
        }
        reset();
        receiving_ = true;
        expected_ = 1;
        reply(kAck);
        return;
    }
    if (!receiving_) {
        return;  // anything else outside a transfer is noise
    }
    if (b == kStx) {
        inFrame_ = true;  // a new frame; an unfinished one before it is forgotten
        overlong_ = false;
        frame_.clear();
        return;
    }
    if (b == kEot) {
        // Only whole messages go on: the records up to the last terminator record (L); what
        // follows it belongs to a message the sender did not finish.
        std::vector<std::string> message = std::move(records_);
        reset();
        while (!message.empty() && !message.back().starts_with('L')) {
            message.pop_back();
        }
        if (!message.empty() && onMessage_) {
            onMessage_(std::move(message));
        }
        return;
    }
    if (!inFrame_) {
        return;
    }
    if (overlong_) {
        if (b == kLf) {
            inFrame_ = false;
            overlong_ = false;
            ++rejected_;
            reply(kNak);
        }
        return;
    }
    frame_.push_back(b);
    if (frame_.size() + 1 > kMaxFrameBytes) {
        overlong_ = true;  // dropped; refused when its end comes
        frame_.clear();
        return;
    }
    if (b == kLf) {
        inFrame_ = false;
        frameEnded();
    }
}

void E1381Receiver::frameEnded() {
    // frame_: FN text ETB|ETX C1 C2 CR LF (the STX is not kept).
    const std::string_view f = frame_;
    bool ok = f.size() >= 6 && f[0] >= '0' && f[0] <= '7' && f[f.size() - 2] == kCr;
    const char terminator = ok ? f[f.size() - 5] : 0;
    ok = ok && (terminator == kEtb || terminator == kEtx);
    ok = ok && checksum(f.substr(0, f.size() - 4)) == f.substr(f.size() - 4, 2);
    const std::string_view text = ok ? f.substr(1, f.size() - 6) : std::string_view();
    ok = ok && text.find_first_of(std::string_view("\x03\x17\x0A", 3)) == std::string_view::npos;
    if (!ok) {
        ++rejected_;
        timers_.logSink().write(device::LogCategory::Lis, device::LogLevel::Warning,
                                [&] { return "ASTM: bad frame refused: " + printableText(f); });
        reply(kNak);
        return;
    }
    const int number = f[0] - '0';
    if (number != expected_) {
        const bool repeat = anyFrame_ && number == (expected_ + 7) % 8;
        if (!repeat) {
            ++rejected_;
        }
        reply(repeat ? kAck : kNak);  // a repeat of the last frame: our ACK was lost
        return;
    }
    if (record_.size() + text.size() > kMaxRecordBytes || messageBytes_ + text.size() > kMaxMessageBytes) {
        ++rejected_;
        reply(kNak);
        return;
    }
    record_ += text;
    messageBytes_ += text.size();
    if (terminator == kEtx) {
        if (!record_.empty() && record_.back() == kCr) {
            record_.pop_back();
        }
        records_.push_back(std::move(record_));
        record_.clear();
    }
    anyFrame_ = true;
    expected_ = (expected_ + 1) % 8;
    reply(kAck);
}

void E1381Receiver::abandon() {
    if (!receiving_) {
        return;
    }
    ++timedOut_;
    e1381Log(timers_, device::LogLevel::Warning, texts::kAstmReceiveTimeout);
    reset();
}

}  // namespace torvel::lis::e1381
