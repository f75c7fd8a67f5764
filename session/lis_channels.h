// The byte channels of the LIS link on Qt: a TCP connection, or a serial line for ASTM.
// Each open() starts a new socket, so that nothing of an earlier connection (a late error, a
// disconnect asked for by close()) reaches the machine.
#pragma once

#include <QSerialPort>
#include <QString>
#include <QTcpSocket>

#include <memory>

#include "core/lis_settings.h"
#include "lis/byte_channel.h"

namespace torvel::session {

class LisTcpChannel final : public lis::ByteChannel {
  public:
    LisTcpChannel(QString host, quint16 port, lis::ChannelEvents& events);
    ~LisTcpChannel() override;

    void open() override;
    void close() override;
    void write(std::string_view bytes) override;
    [[nodiscard]] bool isOpen() const override;

  private:
    void lost(const QString& error);

    QString host_;
    quint16 port_;
    lis::ChannelEvents& events_;
    std::unique_ptr<QTcpSocket> socket_;
};

// 9600 bit/s, 8 data bits, no parity, 1 stop bit: what LIS1-A links use unless told otherwise.
class LisSerialChannel final : public lis::ByteChannel {
  public:
    LisSerialChannel(QString device, lis::ChannelEvents& events);
    ~LisSerialChannel() override;

    void open() override;
    void close() override;
    void write(std::string_view bytes) override;
    [[nodiscard]] bool isOpen() const override;

  private:
    QString device_;
    lis::ChannelEvents& events_;
    std::unique_ptr<QSerialPort> port_;
    std::unique_ptr<QObject> pending_;  // the context of the open's outcome still to come
};

// The channel the settings ask for.
[[nodiscard]] std::unique_ptr<lis::ByteChannel> makeLisChannel(const LisSettings& settings,
                                                               lis::ChannelEvents& events);

}  // namespace torvel::session
