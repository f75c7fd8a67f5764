// A serial port and a TCP client wired to an in-process analyser model, on
// the caller's clock: the whole link runs in simulated time.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <span>

#include "device/analyser_model.h"
#include "device/frame_splitter.h"
#include "device/link_io.h"
#include "device/timers.h"

namespace torvel::device {

// Replies travel this long (a 23-byte packet at 115200 baud takes about 2 ms).
inline constexpr Millis kSimulatedLatency{5};

class SimulatedSerialPort final : public SerialPortDevice {
  public:
    using Receiver = std::function<void(std::span<const std::uint8_t>)>;
    SimulatedSerialPort(AnalyserModel& model, TimerFactory& timers);
    ~SimulatedSerialPort() override;

    void setReceiver(Receiver r) { receiver_ = std::move(r); }
    bool open() override;
    void close() override { open_ = false; }
    [[nodiscard]] bool isOpen() const override { return open_; }
    void write(const Bytes& bytes) override;

    bool canOpen = true;
    std::vector<FrameRecord> log;  // every frame the analyser received

  private:
    void deliverDue();

    AnalyserModel& model_;
    TimerFactory& timers_;
    FrameSplitter splitter_;
    Receiver receiver_;
    bool open_ = false;
    struct Pending {
        Millis due;
        Bytes bytes;
    };
    std::deque<Pending> pending_;
    std::unique_ptr<Timer> delivery_;
};

class SimulatedTcpClient final : public TcpClient {
  public:
    SimulatedTcpClient(AnalyserModel& model, TimerFactory& timers);
    ~SimulatedTcpClient() override;

    // Where the connect result goes (WifiLink::onConnected, onConnectFailed).
    void setHandlers(std::function<void()> connected, std::function<void()> failed);
    void connectToHost(const std::string& host, int port) override;
    void abortConnect() override {}
    [[nodiscard]] bool isConnected() const override { return connected_; }
    void disconnectFromHost() override { connected_ = false; }
    bool write(const Bytes& bytes) override;
    Bytes readAll() override;

    bool refuse = false;
    std::vector<FrameRecord> log;

  private:
    AnalyserModel& model_;
    TimerFactory& timers_;
    FrameSplitter splitter_;
    std::function<void()> onConnected_;
    std::function<void()> onFailed_;
    bool connected_ = false;
    struct Pending {
        Millis due;
        Bytes bytes;
    };
    std::deque<Pending> inFlight_;
    std::unique_ptr<Timer> connect_;
};

}  // namespace torvel::device
