// The TCP link to an analyser with a Wi-Fi module (analyser 1 only).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "device/crc.h"
#include "device/link_io.h"
#include "device/log_sink.h"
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
    // Listeners called when the analyser closes the connection (not when this side
    // disconnects); any number may listen.
    void onLost(std::function<void()> listener) { lostListeners_.push_back(std::move(listener)); }

    // Events of the TCP client.
    void onConnected();
    void onConnectFailed();
    void onDisconnected();

    // A one-shot command: the frame in one write, then the drain 50 ms later. The
    // packet a one-shot "Send" asks for is discarded whenever it comes, so that it
    // cannot pass for the reply of a request.
    void sendCommand(std::string_view text);
    void writeFrameAndDrain(const Bytes& frame);

    using ReplyHandler = std::function<void(const Bytes& reply)>;
    // A packet request (a study sample, the probe): what had arrived is dropped, the
    // frame goes out in one write, and `done` gets the reply once a whole packet's
    // worth has arrived, in however many parts and however late within
    // kReplyTimeout; after that `done` gets what came (nothing, or a part). One
    // request at a time: false, with nothing written, while the line is busy or
    // when the write fails. A peer's close drops the request unanswered.
    [[nodiscard]] bool request(const Bytes& frame, ReplyHandler done);
    // A request is out, or the reply of one that timed out may still come: the
    // next request waits, so that a late reply is never taken for its reply.
    [[nodiscard]] bool lineBusy() const { return line_ != Line::Free; }
    // The requester has gone: its reply is discarded when it comes.
    void cancelRequest() { done_ = nullptr; }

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
    // A request's reply is taken when it is all there within this; a busy Wi-Fi
    // network takes a few hundred milliseconds.
    static constexpr Millis kReplyTimeout{1000};
    // After a time-out the line waits this much longer for the late reply, which is
    // discarded, before the next request may go out.
    static constexpr Millis kLateReplyWait{1000};
    // How often the input is looked at while a reply is awaited (reads never wait).
    static constexpr Millis kReplyPoll{10};

  private:
    enum class Line { Free, Awaiting, Late };

    void drain();
    void replyCheck();
    void setConnected(bool connected);
    void await(ReplyHandler done);
    // Bytes read from the connection: part of the awaited (or late) reply, or discarded.
    void absorb(const Bytes& bytes);
    void replyTimedOut();
    void freeLine();
    // The client's write and read with the frame trace.
    [[nodiscard]] bool write(const Bytes& frame);
    [[nodiscard]] Bytes readAll();
    void logEvent(LogLevel level, std::string_view what) const;

    TcpClient& client_;
    LinkObserver& observer_;
    LogSink& log_;
    std::vector<std::function<void()>> sendFailedListeners_;
    std::vector<std::function<void()>> readyListeners_;
    std::vector<std::function<void()>> lostListeners_;
    bool opening_ = false;
    std::unique_ptr<Timer> connectTimeout_;
    std::unique_ptr<Timer> ledTimer_;
    std::unique_ptr<Timer> heatTimer_;
    std::unique_ptr<Timer> heatOffTimer_;
    std::unique_ptr<Timer> drainTimer_;  // Timer1
    std::unique_ptr<Timer> replyTimer_;  // Timer_Priem
    std::unique_ptr<Timer> linePoll_;
    std::unique_ptr<Timer> lineTimeout_;

    Line line_ = Line::Free;
    ReplyHandler done_;
    Bytes reply_;  // what has come of the awaited (or late) reply

    bool connecting_ = false;
    bool connected_ = false;
    Bytes otvet_;
    Bytes answer_;
    bool finished_ = false;
    bool received_ = false;
};

}  // namespace torvel::device
