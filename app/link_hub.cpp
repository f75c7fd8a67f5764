#include "app/link_hub.h"

#include "device/io/port_paths.h"

namespace torvel::app {

LinkHub::LinkHub(Prompts& prompts, std::function<void(const QString&)> status)
    : prompts_(prompts),
      status_(std::move(status)),
      link1_(1, port1_, timers_, *this),
      link2_(2, port2_, timers_, *this),
      wifi_(client_, timers_, *this) {
    port1_.setReceiver([this](std::span<const std::uint8_t> b) { link1_.onReceive(b); });
    port2_.setReceiver([this](std::span<const std::uint8_t> b) { link2_.onReceive(b); });
    port1_.setLostHandler([this] { link1_.onPortLost(); });
    port2_.setLostHandler([this] { link2_.onPortLost(); });
    client_.setHandlers([this] { wifi_.onConnected(); }, [this] { wifi_.onConnectFailed(); },
                        [this] { wifi_.onDisconnected(); });
}

LinkHub::~LinkHub() {
    closeAll();
}

bool LinkHub::openPort(int n, int number) {
    (n == 1 ? port1_ : port2_).setDevicePath(device::io::serialDevicePath(number));
    port(n).setPortNumber(number);
    return port(n).open();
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
    if (changed_) {
        changed_();
    }
}

}  // namespace torvel::app
