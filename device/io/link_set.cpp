#include "device/io/link_set.h"

#include "device/io/link_wiring.h"

namespace torvel::device::io {

LinkSet::LinkSet(LinkObserver& observer)
    : link1_(1, port1_, timers_, observer),
      link2_(2, port2_, timers_, observer),
      wifi_(client_, timers_, observer) {
    attach(port1_, link1_);
    attach(port2_, link2_);
    attach(client_, wifi_);
}

bool LinkSet::openPort(int n, const QString& devicePath, int number) {
    setPortDevice(n, devicePath, number);
    return link(n).open();
}

void LinkSet::setPortDevice(int n, const QString& devicePath, int number) {
    if (!link(n).isOpen()) {
        port(n).setDevicePath(devicePath);
        link(n).setPortNumber(number);
    }
}

}  // namespace torvel::device::io
