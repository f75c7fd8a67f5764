// One serial port of an analyser: open and close sequences, receive events and
// the reply check of set-up exchanges.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "device/crc.h"
#include "device/link_io.h"
#include "device/log_sink.h"
#include "device/timers.h"

namespace torvel::device {

class SerialLink {
  public:
    // `analyser` 1 or 2: port 1 waits 1 s before "LED=1", shows its state in the
    // status bar on opening and counts empty replies; port 2 sends "LED=0"
    // before it closes.
    SerialLink(int analyser, SerialPortDevice& port, TimerFactory& timers, LinkObserver& observer);
    ~SerialLink();
    SerialLink(const SerialLink&) = delete;
    SerialLink& operator=(const SerialLink&) = delete;

    // The port number 1..9 as the messages name it.
    void setPortNumber(int number) { portNumber_ = number; }
    [[nodiscard]] int portNumber() const { return portNumber_; }

    // Opens the port and starts "LED=1" / "Heat=1"; false (with the error box) when it fails.
    bool open();
    void close();
    // The device went away under an open port (unplugged, the other end closed):
    // closed as by the user, and the user is told the analyser does not answer.
    void onPortLost();
    [[nodiscard]] bool isOpen() const { return port_.isOpen(); }
    // Open, and its "LED=1" / "Heat=1" have gone out: commands may follow.
    [[nodiscard]] bool ready() const { return port_.isOpen() && !opening_; }
    // Listeners called when the open sequence is through; any number may listen.
    void onReady(std::function<void()> listener) { readyListeners_.push_back(std::move(listener)); }

    // Listeners called before the port closes (the set-up machine and the test of
    // this analyser stop there); any number may listen.
    void onClose(std::function<void()> listener) { closeListeners_.push_back(std::move(listener)); }
    // Called when the fifth empty reply closed port 1 (the test stops first).
    void onNoAnswer(std::function<void()> listener) { noAnswerListeners_.push_back(std::move(listener)); }

    // Writes an already built frame (WriteCommanda_1 / _2); nothing when closed or empty.
    void WriteCommanda(const Bytes& frame);
    // Builds the frame of a command text and writes it.
    void sendCommand(std::string_view text);
    // Writes the frame of `text` and arms the reply check 120 ms later (WriteCommanda_AK).
    void WriteCommanda_AK(std::string_view text);

    // One receive event: the delivered bytes replace the previous ones. A delivery
    // longer than 1001 bytes keeps its first 1001.
    void onReceive(std::span<const std::uint8_t> bytes);
    [[nodiscard]] const Bytes& ReadString() const { return readString_; }
    void clearReadString() { readString_.clear(); }

    // Reply-check state of the last set-up exchange.
    [[nodiscard]] bool Timer_Priem_Finish() const { return finished_; }
    [[nodiscard]] bool Recive() const { return received_; }
    [[nodiscard]] const Bytes& InByte_Answer() const { return answer_; }
    [[nodiscard]] int NomOchibok_Test_1() const { return emptyReplies_; }

    // The settle delay of the set-up machine.
    void startSettleDelay(Millis delay);
    void stopSettleDelay();
    [[nodiscard]] bool Timer_Wait_Finish() const { return settled_; }

    static constexpr std::size_t kMaxDelivery = 1001;
    static constexpr Millis kReplyCheck{120};
    static constexpr int kEmptyRepliesToGiveUp = 5;

  private:
    void replyCheck();
    void finishClose();
    [[nodiscard]] std::string digit() const { return std::to_string(portNumber_); }
    void logEvent(LogLevel level, std::string_view what) const;
    void logFrame(const char* direction, std::span<const std::uint8_t> bytes) const;

    int analyser_;
    int portNumber_;
    SerialPortDevice& port_;
    LinkObserver& observer_;
    LogSink& log_;
    std::vector<std::function<void()>> closeListeners_;
    std::vector<std::function<void()>> readyListeners_;
    bool opening_ = false;
    std::vector<std::function<void()>> noAnswerListeners_;

    std::unique_ptr<Timer> ledTimer_;
    std::unique_ptr<Timer> heatTimer_;
    std::unique_ptr<Timer> closeTimer_;
    std::unique_ptr<Timer> replyTimer_;   // Timer_Priem_USB / Timer_Priem_USB_2
    std::unique_ptr<Timer> settleTimer_;  // Timer_Wait / Timer_Wait_2

    Bytes readString_;
    Bytes answer_;
    bool finished_ = false;
    bool received_ = false;
    bool settled_ = false;
    int emptyReplies_ = 0;
};

}  // namespace torvel::device
