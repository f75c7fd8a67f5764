// What the link machines need of the outside: a serial port, a TCP client and a
// way to tell the user. The program implements them with Qt; tests with fakes.
#pragma once

#include <string>
#include <string_view>

#include "device/crc.h"

namespace torvel::device {

// One serial port, already bound to its device (115200 8N1, DTR and RTS raised,
// no flow control). Received bytes go to SerialLink::onReceive.
class SerialPortDevice {
  public:
    virtual ~SerialPortDevice() = default;
    [[nodiscard]] virtual bool open() = 0;
    virtual void close() = 0;
    [[nodiscard]] virtual bool isOpen() const = 0;
    virtual void write(const Bytes& bytes) = 0;
};

// A TCP client. Connecting is asynchronous: the result comes back through
// WifiLink::onConnected or WifiLink::onConnectFailed; a peer's close through
// WifiLink::onDisconnected.
class TcpClient {
  public:
    virtual ~TcpClient() = default;
    virtual void connectToHost(const std::string& host, int port) = 0;
    virtual void abortConnect() = 0;
    [[nodiscard]] virtual bool isConnected() const = 0;
    virtual void disconnectFromHost() = 0;
    // Writes the bytes in one write; false when that fails.
    [[nodiscard]] virtual bool write(const Bytes& bytes) = 0;
    // The bytes that have already arrived, without waiting; the input is then empty.
    [[nodiscard]] virtual Bytes readAll() = 0;
};

// What the links show: message boxes, the link panel of the status bar, and the
// buttons that mirror the link flags.
class LinkObserver {
  public:
    virtual ~LinkObserver() = default;
    // A task-modal error box with the caption "Критическая ошибка!".
    virtual void showError(std::string_view text) = 0;
    // An information box with the caption "Информация".
    virtual void showInformation(std::string_view text) = 0;
    // The seventh (last) panel of the status bar.
    virtual void setLinkStatus(std::string_view text) = 0;
    // A link flag changed (port 1 open, port 2 open, Wi-Fi connected).
    virtual void linkStateChanged() = 0;
};

}  // namespace torvel::device
