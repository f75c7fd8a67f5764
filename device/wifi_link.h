// The TCP link to an analyser with a Wi-Fi module (analyser 1 only).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "device/crc.h"
#include "device/link_io.h"
#include "device/timers.h"

namespace torvel::device {

class WifiLink {
  public:
    WifiLink(TcpClient& client, TimerFactory& timers, LinkObserver& observer);
    ~WifiLink();
    WifiLink(const WifiLink&) = delete;
    WifiLink& operator=(const WifiLink&) = delete;

    // "Соединить": checks the fields, then connects (60 s at most, the event loop runs on).
    void connect(const std::string& address, const std::string& port);
    // "Отключить": "LED=0", 100 ms, "Heat=0", then the connection is closed.
    void disconnect();
    // At program end: closed without sending anything.
    void closeNow();
    [[nodiscard]] bool isConnected() const { return connected_; }
    // Connected, and its "LED=1" / "Heat=1" have gone out.
    [[nodiscard]] bool ready() const { return connected_ && !opening_; }
    // Listeners called when the connect sequence is through; any number may listen.
    void onReady(std::function<void()> listener) { readyListeners_.push_back(std::move(listener)); }

    // Events of the TCP client.
    void onConnected();
    void onConnectFailed();
    void onDisconnected();

    // A one-shot command: the frame in one write, then the drain 50 ms later.
    void sendCommand(std::string_view text);
    void writeFrameAndDrain(const Bytes& frame);
    // One frame in one write, with no drain (a study request whose reply is read back).
    [[nodiscard]] bool writeFrame(const Bytes& frame);

    // The set-up exchange (SendMessage): the frame of `text`, the reply check 50 ms
    // later. False when the write failed; the message is then shown and
    // listeners of a failed send (the set-up machine's stop) have run.
    bool SendMessage(std::string_view text);
    // Adds a listener of a failed set-up send; any number may listen.
    void onSendFailed(std::function<void()> listener) { sendFailedListeners_.push_back(std::move(listener)); }

    // The study read-back: whatever has arrived, without waiting.
    [[nodiscard]] Bytes takeArrived();

    [[nodiscard]] bool Timer_Priem_Finish() const { return finished_; }
    [[nodiscard]] bool Recive() const { return received_; }
    [[nodiscard]] const Bytes& InByte_Answer() const { return answer_; }
    [[nodiscard]] const Bytes& Otvet() const { return otvet_; }

    static constexpr Millis kConnectTimeout{60000};
    static constexpr Millis kReplyCheck{50};
    static constexpr Millis kDrain{50};

  private:
    void drain();
    void replyCheck();
    void setConnected(bool connected);

    TcpClient& client_;
    LinkObserver& observer_;
    std::vector<std::function<void()>> sendFailedListeners_;
    std::vector<std::function<void()>> readyListeners_;
    bool opening_ = false;
    std::unique_ptr<Timer> connectTimeout_;
    std::unique_ptr<Timer> ledTimer_;
    std::unique_ptr<Timer> heatTimer_;
    std::unique_ptr<Timer> heatOffTimer_;
    std::unique_ptr<Timer> drainTimer_;  // Timer1
    std::unique_ptr<Timer> replyTimer_;  // Timer_Priem

    bool connecting_ = false;
    bool connected_ = false;
    Bytes otvet_;
    Bytes answer_;
    bool finished_ = false;
    bool received_ = false;
};

}  // namespace torvel::device
