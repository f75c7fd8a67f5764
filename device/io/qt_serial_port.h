// A serial port through Qt SerialPort: 115200 8N1, DTR and RTS raised, no flow
// control. Received bytes are collected and handed over every 50 ms, as one
// receive event, on the event-loop thread.
#pragma once

#include <QSerialPort>
#include <QTimer>

#include <functional>
#include <span>

#include "device/link_io.h"

namespace torvel::device::io {

class QtSerialPort final : public SerialPortDevice {
  public:
    using Receiver = std::function<void(std::span<const std::uint8_t>)>;

    explicit QtSerialPort(QString devicePath);
    ~QtSerialPort() override;

    void setDevicePath(const QString& path) { path_ = path; }
    void setReceiver(Receiver receiver) { receiver_ = std::move(receiver); }
    // Called once the open port fails for good (device removed, other end gone).
    void setLostHandler(std::function<void()> handler) { lost_ = std::move(handler); }
    // Why the last open failed (for logs and the probe command).
    [[nodiscard]] const QString& lastError() const { return error_; }

    bool open() override;
    void close() override;
    [[nodiscard]] bool isOpen() const override { return port_.isOpen(); }
    void write(const Bytes& bytes) override;

    static constexpr int kPollMs = 50;

  private:
    void poll();

    QString path_;
    QSerialPort port_;
    QTimer poll_;
    Receiver receiver_;
    std::function<void()> lost_;
    QString error_;
};

}  // namespace torvel::device::io
