/*
 * Drives one analyser's serial port through its open and close sequences and the reply check of
 * set-up exchanges. Opening sends "LED on" and, one second later from the heat timer, "Heat on",
 * which clears opening_ and calls the ready listeners. WriteCommanda_AK clears finished_ and arms
 * the reply timer, and replyCheck later judges whatever onReceive left in readString_. The set-up
 * exchange polls finished_, received_, answer_ and settled_, which only these timers and
 * replyCheck set.
 */
#include "device/serial_link.h"

#include <algorithm>

#include "device/commands.h"
#include "device/link_texts.h"
#include "device/packet.h"

namespace torvel::device {

// portNumber_ starts equal to the analyser number and only names the port in messages; analyser_
// alone selects the port 1 behaviour.
SerialLink::SerialLink(int analyser, SerialPortDevice& port, TimerFactory& timers, LinkObserver& observer)
    : analyser_(analyser), portNumber_(analyser), port_(port), observer_(observer), log_(timers.logSink()) {
    // Started only on port 1, so there "LED on" goes out 1 s after opening and "Heat on" 2 s
    // after.
    ledTimer_ = timers.create(
        [this] {
            sendCommand(commands::kLedOn);
            heatTimer_->start(Millis(1000));
        },
        false);
    heatTimer_ = timers.create(
        [this] {
            sendCommand(commands::kHeatOn);
            // ready() turns true here, before the listeners run, so they may send commands at
            // once.
            opening_ = false;
            logEvent(LogLevel::Info, "ready");
            for (const auto& listener : readyListeners_) {
                listener();
            }
        },
        false);
    closeTimer_ = timers.create([this] { finishClose(); }, false);
    replyTimer_ = timers.create([this] { replyCheck(); }, false);
    settleTimer_ = timers.create([this] { settled_ = true; }, false);
}

SerialLink::~SerialLink() = default;

bool SerialLink::open() {
    // An open port returns true without rerunning the sequence or resetting the counters.
    if (port_.isOpen()) {
        return true;
    }
    if (!port_.open()) {
        logEvent(LogLevel::Warning, "could not be opened");
        observer_.showError(std::string(texts::kOpenPortError) + digit() + "!");
        return false;
    }
    logEvent(LogLevel::Info, "opened");
    emptyReplies_ = 0;
    readString_.clear();
    opening_ = true;
    observer_.linkStateChanged();
    if (analyser_ == 1) {
        observer_.setLinkStatus(std::string(texts::kPortConnected) + digit());
        ledTimer_->start(Millis(1000));
    } else {
        sendCommand(commands::kLedOn);
        heatTimer_->start(Millis(1000));
    }
    return true;
}

void SerialLink::close() {
    // An active close timer means port 2's "LED off" is already out; a second close returns
    // instead of sending it again.
    if (!port_.isOpen() || closeTimer_->isActive()) {
        return;
    }
    logEvent(LogLevel::Info, "closing");
    ledTimer_->stop();
    heatTimer_->stop();
    opening_ = false;
    // Port 1 stops its reply and settle timers and calls the close listeners before closing at
    // once; the other path only sends "LED off" and closes 100 ms later through finishClose.
    if (analyser_ == 1) {
        replyTimer_->stop();
        finished_ = false;
        settleTimer_->stop();
        for (const auto& listener : closeListeners_) {
            listener();
        }
        finishClose();
    } else {
        sendCommand(commands::kLedOff);
        closeTimer_->start(Millis(100));
    }
}

void SerialLink::onPortLost() {
    // Unlike close, both ports take the same path: every timer stops, a pending delayed close
    // included, and the port closes at once without "LED off".
    logEvent(LogLevel::Warning, "lost (the device went away)");
    ledTimer_->stop();
    heatTimer_->stop();
    opening_ = false;
    closeTimer_->stop();
    replyTimer_->stop();
    settleTimer_->stop();
    finished_ = false;
    for (const auto& listener : closeListeners_) {
        listener();
    }
    finishClose();
    observer_.showError(texts::kNoAnswer);
}

void SerialLink::finishClose() {
    observer_.setLinkStatus(std::string(texts::kPortClosed) + digit());
    port_.close();
    logEvent(LogLevel::Info, "closed");
    observer_.linkStateChanged();
}

void SerialLink::logEvent(LogLevel level, std::string_view what) const {
    log_.write(LogCategory::Link, level, [&] { return "port " + digit() + " " + std::string(what); });
}

void SerialLink::logFrame(const char* direction, std::span<const std::uint8_t> bytes) const {
    log_.write(LogCategory::Link, LogLevel::Debug,
               [&] { return "port " + digit() + " " + direction + ": " + hexBytes(bytes); });
}

void SerialLink::WriteCommanda(const Bytes& frame) {
    if (port_.isOpen() && !frame.empty()) {
        logFrame("sent", frame);
        port_.write(frame);
    }
}

void SerialLink::sendCommand(std::string_view text) {
    WriteCommanda(buildFrame(text));
}

void SerialLink::WriteCommanda_AK(std::string_view text) {
    // Returns before the reply timer is armed, so finished_ keeps its previous value.
    if (!port_.isOpen() || text.empty()) {
        return;
    }
    WriteCommanda(buildFrame(text));
    finished_ = false;
    replyTimer_->start(kReplyCheck);
}

void SerialLink::onReceive(std::span<const std::uint8_t> bytes) {
    // Each delivery replaces the last rather than appending: a 1500-byte delivery leaves its first
    // 1001 bytes, and an empty one empties readString_.
    const std::size_t n = std::min(bytes.size(), kMaxDelivery);
    if (n > 0) {
        logFrame("received", bytes.first(n));
    }
    readString_.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
}

// An empty reply finishes the exchange as unanswered on both ports, so that the
// set-up machine counts it instead of waiting for ever. On port 1 five empty
// replies in a row still give up on the analyser; a reply resets that count.
void SerialLink::replyCheck() {
    received_ = false;
    if (!readString_.empty()) {
        emptyReplies_ = 0;
        // answer_ keeps at most 31 bytes, while the validity check sees the whole delivery: a
        // 40-byte reply puts its first 31 bytes in answer_ yet is judged invalid.
        answer_.assign(readString_.begin(), readString_.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                                      readString_.size(), kSetupBufferSize)));
        received_ = isValidSetupReply(readString_);
        readString_.clear();
        finished_ = true;
        return;
    }
    finished_ = true;
    if (analyser_ != 1) {
        return;
    }
    // Only consecutive empty replies count, because any delivery resets the counter above; the
    // fifth resets it, stops the test through the listeners and then closes.
    if (++emptyReplies_ >= kEmptyRepliesToGiveUp) {
        logEvent(LogLevel::Warning, "gave up: no answer to five requests in a row");
        emptyReplies_ = 0;
        for (const auto& listener : noAnswerListeners_) {
            listener();
        }
        close();
        observer_.showError(texts::kNoAnswer);
    }
}

void SerialLink::startSettleDelay(Millis delay) {
    settled_ = false;
    settleTimer_->start(delay);
}

void SerialLink::stopSettleDelay() {
    settleTimer_->stop();
}

}  // namespace torvel::device
