// In-memory stand-ins for a serial port, a TCP client and the user interface.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "device/link_io.h"
#include "device/log_sink.h"
#include "device/timers.h"

namespace torvel::device::testing {

struct Written {
    Millis time;
    Bytes bytes;
};

class FakeSerialPort final : public SerialPortDevice {
  public:
    explicit FakeSerialPort(const TimerFactory& clock) : clock_(clock) {}
    bool open() override {
        open_ = canOpen;
        return open_;
    }
    void close() override { open_ = false; }
    [[nodiscard]] bool isOpen() const override { return open_; }
    void write(const Bytes& bytes) override { written.push_back({clock_.now(), bytes}); }

    bool canOpen = true;
    std::vector<Written> written;

  private:
    const TimerFactory& clock_;
    bool open_ = false;
};

// A serial port whose scripted analyser answers 5 ms after a frame; subclasses
// decide the answer in write() and hand it to replyLater().
class ScriptedPortBase : public SerialPortDevice {
  public:
    explicit ScriptedPortBase(TimerFactory& timers)
        : reply_(timers.create(
              [this] {
                  if (pending_ && receiver) {
                      receiver(*pending_);
                  }
                  pending_.reset();
              },
              false)) {}
    bool open() override {
        open_ = true;
        return true;
    }
    void close() override { open_ = false; }
    [[nodiscard]] bool isOpen() const override { return open_; }

    std::function<void(std::span<const std::uint8_t>)> receiver;

  protected:
    void replyLater(Bytes bytes) {
        pending_ = std::move(bytes);
        reply_->start(Millis(5));
    }

  private:
    bool open_ = false;
    std::optional<Bytes> pending_;
    std::unique_ptr<Timer> reply_;
};

class FakeTcpClient final : public TcpClient {
  public:
    explicit FakeTcpClient(const TimerFactory& clock) : clock_(clock) {}
    void connectToHost(const std::string& h, int p) override {
        host = h;
        port = p;
        connecting = true;
    }
    void abortConnect() override { connecting = false; }
    [[nodiscard]] bool isConnected() const override { return connected; }
    void disconnectFromHost() override { connected = false; }
    bool write(const Bytes& bytes) override {
        if (!connected || failWrites) {
            return false;
        }
        written.push_back({clock_.now(), bytes});
        return true;
    }
    Bytes readAll() override {
        Bytes b;
        b.swap(inbox);
        return b;
    }

    std::string host;
    int port = 0;
    bool connecting = false;
    bool connected = false;
    bool failWrites = false;
    Bytes inbox;
    std::vector<Written> written;

  private:
    const TimerFactory& clock_;
};

class RecordingObserver final : public LinkObserver {
  public:
    void showError(std::string_view text) override { errors.emplace_back(text); }
    void showInformation(std::string_view text) override { infos.emplace_back(text); }
    void setLinkStatus(std::string_view text) override { status.emplace_back(text); }
    void linkStateChanged() override { ++changes; }

    std::vector<std::string> errors;
    std::vector<std::string> infos;
    std::vector<std::string> status;
    int changes = 0;
};

// Keeps the log lines of the machines made on a clock it was given to; the
// frame trace only while `debug` is on.
class RecordingSink final : public LogSink {
  public:
    [[nodiscard]] bool enabled(LogCategory, LogLevel level) const override {
        return debug || level != LogLevel::Debug;
    }
    void log(LogCategory category, LogLevel level, std::string_view text) override {
        lines.push_back({category, level, std::string(text)});
    }
    // The texts of one category, in order.
    [[nodiscard]] std::vector<std::string> texts(LogCategory category) const {
        std::vector<std::string> out;
        for (const auto& l : lines) {
            if (l.category == category) {
                out.push_back(l.text);
            }
        }
        return out;
    }

    struct Line {
        LogCategory category;
        LogLevel level;
        std::string text;
    };
    bool debug = true;
    std::vector<Line> lines;
};

}  // namespace torvel::device::testing
