// The TCP client of the Wi-Fi link through Qt Network. Connecting runs in the
// background (the event loop keeps running); reads never wait.
#pragma once

#include <QTcpSocket>

#include <functional>

#include "device/link_io.h"

namespace torvel::device::io {

class QtTcpClient final : public TcpClient {
  public:
    QtTcpClient();
    ~QtTcpClient() override;

    // Where the connect result and a peer's close go (WifiLink::onConnected etc.).
    void setHandlers(std::function<void()> connected, std::function<void()> failed,
                     std::function<void()> closed);

    void connectToHost(const std::string& host, int port) override;
    void abortConnect() override;
    [[nodiscard]] bool isConnected() const override;
    void disconnectFromHost() override;
    [[nodiscard]] bool write(const Bytes& bytes) override;
    [[nodiscard]] Bytes readAll() override;

  private:
    QTcpSocket socket_;
    std::function<void()> connected_;
    std::function<void()> failed_;
    std::function<void()> closed_;
    bool connecting_ = false;
};

}  // namespace torvel::device::io
