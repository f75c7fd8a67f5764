// One link's set-up exchange as the set-up machine sees it: send a command,
// then wait until the reply check has judged it (answered or unanswered).
#pragma once

#include <memory>
#include <string_view>

#include "device/crc.h"
#include "device/serial_link.h"
#include "device/timers.h"
#include "device/wifi_link.h"

namespace torvel::device {

class SetupExchange {
  public:
    virtual ~SetupExchange() = default;
    // Before each send: the serial links clear the last delivery; Wi-Fi reads and
    // discards whatever has arrived.
    virtual void clearReplies() = 0;
    virtual void send(std::string_view text) = 0;
    [[nodiscard]] virtual bool finished() const = 0;  // Timer_Priem_Finish
    [[nodiscard]] virtual bool received() const = 0;  // Recive
    virtual void clearReceived() = 0;
    [[nodiscard]] virtual const Bytes& answer() const = 0;  // InByte_Answer
    virtual void startSettle(Millis delay) = 0;
    virtual void stopSettle() = 0;
    [[nodiscard]] virtual bool settled() const = 0;  // Timer_Wait_Finish
};

class SerialSetupExchange final : public SetupExchange {
  public:
    explicit SerialSetupExchange(SerialLink& link) : link_(link) {}
    void clearReplies() override { link_.clearReadString(); }
    void send(std::string_view text) override {
        cleared_ = false;
        link_.WriteCommanda_AK(text);
    }
    [[nodiscard]] bool finished() const override { return link_.Timer_Priem_Finish(); }
    [[nodiscard]] bool received() const override { return link_.Recive() && !cleared_; }
    void clearReceived() override { cleared_ = true; }
    [[nodiscard]] const Bytes& answer() const override { return link_.InByte_Answer(); }
    void startSettle(Millis delay) override { link_.startSettleDelay(delay); }
    void stopSettle() override { link_.stopSettleDelay(); }
    [[nodiscard]] bool settled() const override { return link_.Timer_Wait_Finish(); }

  private:
    SerialLink& link_;
    bool cleared_ = false;  // "Recive := false" after the packet was parsed, until the next send
};

class WifiSetupExchange final : public SetupExchange {
  public:
    WifiSetupExchange(WifiLink& link, TimerFactory& timers)
        : link_(link), settle_(timers.create([this] { settled_ = true; }, false)) {}
    void clearReplies() override { (void)link_.takeArrived(); }
    void send(std::string_view text) override {
        cleared_ = false;
        (void)link_.SendMessage(text);
    }
    [[nodiscard]] bool finished() const override { return link_.Timer_Priem_Finish(); }
    [[nodiscard]] bool received() const override { return link_.Recive() && !cleared_; }
    void clearReceived() override { cleared_ = true; }
    [[nodiscard]] const Bytes& answer() const override { return link_.InByte_Answer(); }
    void startSettle(Millis delay) override {
        settled_ = false;
        settle_->start(delay);
    }
    void stopSettle() override { settle_->stop(); }
    [[nodiscard]] bool settled() const override { return settled_; }

  private:
    WifiLink& link_;
    std::unique_ptr<Timer> settle_;
    bool settled_ = false;
    bool cleared_ = false;
};

}  // namespace torvel::device
