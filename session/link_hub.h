// The links of the program: the serial ports of analysers 1 and 2 and the
// Wi-Fi link, on Qt timers, with their messages in message boxes and the status bar.
#pragma once

#include <QObject>
#include <QString>

#include <functional>

#include "device/io/link_set.h"
#include "session/prompts.h"

namespace torvel::session {

class LinkHub final : public QObject, public device::LinkObserver {
    Q_OBJECT
  public:
    // `devicePath` gives the settings' device file for a port number (empty: the usual rule).
    LinkHub(Prompts& prompts, std::function<void(const QString&)> status,
            std::function<QString(int)> devicePath = {});
    ~LinkHub() override;

    // Opens port n (1 or 2) with the device of its number.
    bool openPort(int n, int number);
    // Points a closed port n at the device of its number; a study start opens it.
    void preparePort(int n, int number);
    void closePort(int n);
    void connectWifi(const std::string& address, const std::string& port);
    void disconnectWifi();
    // At exit: the Wi-Fi link closes without sending anything.
    void closeAll();

    [[nodiscard]] device::SerialLink& port(int n) { return links_.link(n); }
    [[nodiscard]] device::WifiLink& wifi() { return links_.wifi(); }
    [[nodiscard]] device::TimerFactory& timers() { return links_.timers(); }

    void showError(std::string_view text) override;
    void showInformation(std::string_view text) override;
    void setLinkStatus(std::string_view text) override;
    void linkStateChanged() override;

  signals:
    // A link flag changed (open, closed, connected): buttons and actions mirror them.
    void stateChanged();

  private:
    Prompts& prompts_;
    std::function<void(const QString&)> status_;
    std::function<QString(int)> devicePath_;
    device::io::LinkSet links_{*this};
};

}  // namespace torvel::session
