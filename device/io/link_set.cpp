/*
 * Owns, for each analyser spec, a serial port and a SerialLink, plus a TCP client and a WifiLink
 * when the spec asks for Wi-Fi. All of them share one timer factory and one observer. Analysers
 * are numbered from 1, and the accessors throw on a number outside the set. Each Slot sits behind
 * a unique_ptr and never moves, so the port reference its link receives stays valid as the vector
 * grows.
 */
#include "device/io/link_set.h"

#include <stdexcept>

#include "device/io/link_wiring.h"

namespace torvel::device::io {

struct LinkSet::Slot {
    Slot(const LinkSpec& spec, QtTimerFactory& timers, LinkObserver& observer)
        : link(spec.model, port, timers, observer) {
        attach(port, link);
        if (spec.wifi) {
            client = std::make_unique<QtTcpClient>();
            wifi = std::make_unique<WifiLink>(*client, timers, observer);
            attach(*client, *wifi);
        }
    }

    // Declared before link, so it is constructed before link's constructor receives it.
    QtSerialPort port{QString()};
    SerialLink link;
    std::unique_ptr<QtTcpClient> client;
    std::unique_ptr<WifiLink> wifi;
};

LinkSet::LinkSet(LinkObserver& observer, const std::vector<LinkSpec>& analysers) {
    for (const auto& spec : analysers) {
        slots_.push_back(std::make_unique<Slot>(spec, timers_, observer));
    }
}

// The Wi-Fi links go first: their clients' last signals reach links that are still there.
LinkSet::~LinkSet() {
    for (auto& s : slots_) {
        s->wifi.reset();
        s->client.reset();
    }
}

// Number 1 is slots_[0].
LinkSet::Slot& LinkSet::slot(int n) {
    if (n < 1 || n > count()) {
        throw std::out_of_range("no analyser " + std::to_string(n) + " in the link set");
    }
    return *slots_[static_cast<std::size_t>(n - 1)];
}

// The first slot, in spec order, whose spec asked for Wi-Fi.
LinkSet::Slot& LinkSet::firstWifi() {
    for (auto& s : slots_) {
        if (s->wifi) {
            return *s;
        }
    }
    throw std::logic_error("no analyser of the link set has a Wi-Fi link");
}

SerialLink& LinkSet::link(int n) {
    return slot(n).link;
}

QtSerialPort& LinkSet::port(int n) {
    return slot(n).port;
}

// Null when that analyser has no Wi-Fi link.
WifiLink* LinkSet::wifi(int n) {
    return slot(n).wifi.get();
}

QtTcpClient* LinkSet::client(int n) {
    return slot(n).client.get();
}

WifiLink& LinkSet::wifi() {
    return *firstWifi().wifi;
}

QtTcpClient& LinkSet::client() {
    return *firstWifi().client;
}

// open is called even when the port was already open, in which case the device and number stay
// unchanged.
bool LinkSet::openPort(int n, const QString& devicePath, int number) {
    setPortDevice(n, devicePath, number);
    return link(n).open();
}

// Changes apply only while the port is closed, so an open port keeps its device path and number.
void LinkSet::setPortDevice(int n, const QString& devicePath, int number) {
    if (!link(n).isOpen()) {
        port(n).setDevicePath(devicePath);
        link(n).setPortNumber(number);
    }
}

}  // namespace torvel::device::io
