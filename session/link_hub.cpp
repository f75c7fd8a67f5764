#include "session/link_hub.h"

#include "session/session_texts.h"

#include "device/io/port_paths.h"

namespace torvel::session {

namespace {

std::vector<device::io::LinkSpec> linkSpecs(const std::vector<Analyser>& analysers) {
    std::vector<device::io::LinkSpec> specs;
    for (const auto& a : analysers) {
        specs.push_back({a.type().linkModel, a.type().wifi});
    }
    return specs;
}

}  // namespace

LinkHub::LinkHub(Prompts& prompts, std::function<void(const QString&)> status,
                 std::function<QString(int)> devicePath, std::vector<Analyser> analysers)
    : prompts_(prompts),
      status_(std::move(status)),
      devicePath_(std::move(devicePath)),
      analysers_(std::move(analysers)),
      links_(*this, linkSpecs(analysers_)) {}

LinkHub::~LinkHub() {
    closeAll();
}

void LinkHub::preparePort(int n, int number) {
    links_.setPortDevice(
        n, device::io::serialDevicePath(number, devicePath_ ? devicePath_(number) : QString()), number);
}

bool LinkHub::openPort(int n, int number) {
    preparePort(n, number);
    if (!links_.port(n).isOpen() && !links_.link(n).open()) {
        if (status_ && !links_.port(n).lastError().isEmpty()) {
            status_(links_.port(n).lastError());
        }
        return false;
    }
    return true;
}

void LinkHub::closePort(int n) {
    port(n).close();
}

void LinkHub::connectWifi(const std::string& address, const std::string& port) {
    links_.wifi().connect(address, port);
}

void LinkHub::disconnectWifi() {
    links_.wifi().disconnect();
}

void LinkHub::closeAll() {
    for (int n = 1; n <= links_.count(); ++n) {
        if (device::WifiLink* wifi = links_.wifi(n)) {
            wifi->closeNow();
        }
    }
}

void LinkHub::showError(std::string_view text) {
    prompts_.showError(QString::fromUtf8(texts::kErrorCaption), fromUtf8(text));
}

void LinkHub::showInformation(std::string_view text) {
    prompts_.showInformation(QString::fromUtf8(texts::kInfoCaption), fromUtf8(text));
}

void LinkHub::setLinkStatus(std::string_view text) {
    if (status_) {
        status_(fromUtf8(text));
    }
}

void LinkHub::linkStateChanged() {
    emit stateChanged();
}

}  // namespace torvel::session
