// The links of the program on real devices: the serial ports of analysers 1
// and 2 and the Wi-Fi link, on Qt timers, with their messages going to one
// observer. The window and the command line both build on it.
#pragma once

#include <QString>

#include "device/io/qt_serial_port.h"
#include "device/io/qt_tcp_client.h"
#include "device/io/qt_timers.h"
#include "device/link_io.h"
#include "device/serial_link.h"
#include "device/wifi_link.h"

namespace torvel::device::io {

class LinkSet {
  public:
    explicit LinkSet(LinkObserver& observer);
    LinkSet(const LinkSet&) = delete;
    LinkSet& operator=(const LinkSet&) = delete;

    [[nodiscard]] SerialLink& link(int n) { return n == 1 ? link1_ : link2_; }
    [[nodiscard]] QtSerialPort& port(int n) { return n == 1 ? port1_ : port2_; }
    [[nodiscard]] WifiLink& wifi() { return wifi_; }
    [[nodiscard]] QtTcpClient& client() { return client_; }
    [[nodiscard]] QtTimerFactory& timers() { return timers_; }

    // Points port n at a device file and opens it under the port number the
    // messages name. False when it failed; `lastError` of the port says why.
    bool openPort(int n, const QString& devicePath, int number);
    // Points port n at a device file without opening it (a study start opens it).
    void setPortDevice(int n, const QString& devicePath, int number);

  private:
    QtTimerFactory timers_;
    QtSerialPort port1_{QString()};
    QtSerialPort port2_{QString()};
    SerialLink link1_;
    SerialLink link2_;
    QtTcpClient client_;
    WifiLink wifi_;
};

}  // namespace torvel::device::io
