#include "app/link_hub.h"

#include "device/io/link_wiring.h"
#include "device/io/port_paths.h"

namespace torvel::app {

LinkHub::LinkHub(Prompts& prompts, std::function<void(const QString&)> status,
                 std::function<QString(int)> devicePath)
    : prompts_(prompts),
      status_(std::move(status)),
      devicePath_(std::move(devicePath)),
      link1_(1, port1_, timers_, *this),
      link2_(2, port2_, timers_, *this),
      wifi_(client_, timers_, *this) {
    device::io::attach(port1_, link1_);
    device::io::attach(port2_, link2_);
    device::io::attach(client_, wifi_);
}

LinkHub::~LinkHub() {
    closeAll();
}

bool LinkHub::openPort(int n, int number) {
    auto& device = n == 1 ? port1_ : port2_;
    device.setDevicePath(device::io::serialDevicePath(number, devicePath_ ? devicePath_(number) : QString()));
    port(n).setPortNumber(number);
    if (!port(n).open()) {
        if (status_ && !device.lastError().isEmpty()) {
            status_(device.lastError());
        }
        return false;
    }
    return true;
}

void LinkHub::closePort(int n) {
    port(n).close();
}

void LinkHub::connectWifi(const std::string& address, const std::string& port) {
    wifi_.connect(address, port);
}

void LinkHub::disconnectWifi() {
    wifi_.disconnect();
}

void LinkHub::closeAll() {
    wifi_.closeNow();
}

void LinkHub::showError(std::string_view text) {
    prompts_.showError(QStringLiteral("Критическая ошибка!"),
                       QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

void LinkHub::showInformation(std::string_view text) {
    prompts_.showInformation(QStringLiteral("Информация"),
                             QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

void LinkHub::setLinkStatus(std::string_view text) {
    if (status_) {
        status_(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    }
}

void LinkHub::linkStateChanged() {
    emit stateChanged();
}

}  // namespace torvel::app
