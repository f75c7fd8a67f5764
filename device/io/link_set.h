// The links of the program on real devices: one serial port per analyser and a
// Wi-Fi link for each analyser that may use one, on Qt timers, with their
// messages going to one observer. The window and the command line both build on it.
#pragma once

#include <QString>

#include <memory>
#include <vector>

#include "device/io/qt_serial_port.h"
#include "device/io/qt_tcp_client.h"
#include "device/io/qt_timers.h"
#include "device/link_io.h"
#include "device/serial_link.h"
#include "device/wifi_link.h"

namespace torvel::device::io {

// What one analyser's links are: the open and close sequences of its serial link
// (SerialLink's model, 1 or 2) and whether it has a Wi-Fi link too.
struct LinkSpec {
    int model = 1;
    bool wifi = false;
};

class LinkSet {
  public:
    // The analysers in number order (analyser 1 first); by default 1 of model 1 with
    // Wi-Fi and 2 of model 2.
    explicit LinkSet(LinkObserver& observer,
                     const std::vector<LinkSpec>& analysers = {{1, true}, {2, false}});
    ~LinkSet();
    LinkSet(const LinkSet&) = delete;
    LinkSet& operator=(const LinkSet&) = delete;

    [[nodiscard]] int count() const { return static_cast<int>(slots_.size()); }
    // The links of analyser n (1..count()).
    [[nodiscard]] SerialLink& link(int n);
    [[nodiscard]] QtSerialPort& port(int n);
    // Analyser n's Wi-Fi link; nothing for an analyser without one.
    [[nodiscard]] WifiLink* wifi(int n);
    [[nodiscard]] QtTcpClient* client(int n);
    // The first analyser's Wi-Fi link that there is (the set has one unless no analyser may use it).
    [[nodiscard]] WifiLink& wifi();
    [[nodiscard]] QtTcpClient& client();
    [[nodiscard]] QtTimerFactory& timers() { return timers_; }

    // Points port n at a device file and opens it under the port number the
    // messages name. False when it failed; `lastError` of the port says why.
    bool openPort(int n, const QString& devicePath, int number);
    // Points port n at a device file without opening it (a study start opens it).
    void setPortDevice(int n, const QString& devicePath, int number);

  private:
    struct Slot;
    Slot& slot(int n);
    [[nodiscard]] Slot& firstWifi();

    QtTimerFactory timers_;
    std::vector<std::unique_ptr<Slot>> slots_;
};

}  // namespace torvel::device::io
