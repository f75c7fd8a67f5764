// The links of the program: a serial port per analyser and a Wi-Fi link for each
// analyser whose kind may use one, on Qt timers, with their messages in message
// boxes and the status bar.
#pragma once

#include <QObject>
#include <QString>

#include <functional>

#include "device/io/link_set.h"
#include "session/analyser_kind.h"
#include "session/prompts.h"

namespace torvel::session {

class LinkHub final : public QObject, public device::LinkObserver {
    Q_OBJECT
  public:
    // `devicePath` gives the settings' device file for a port number (empty: the usual rule).
    LinkHub(Prompts& prompts, std::function<void(const QString&)> status,
            std::function<QString(int)> devicePath = {},
            std::vector<Analyser> analysers = defaultAnalysers());
    ~LinkHub() override;

    [[nodiscard]] const std::vector<Analyser>& analysers() const { return analysers_; }

    // Opens the port of analyser n with the device of its number.
    bool openPort(int n, int number);
    // Points a closed port n at the device of its number; a study start opens it.
    void preparePort(int n, int number);
    void closePort(int n);
    void connectWifi(const std::string& address, const std::string& port);
    void disconnectWifi();
    // At exit: the Wi-Fi link closes without sending anything.
    void closeAll();

    [[nodiscard]] device::SerialLink& port(int n) { return links_.link(n); }
    // Analyser n's Wi-Fi link (nothing for a kind without one), and the first analyser's that has one.
    [[nodiscard]] device::WifiLink* wifi(int n) { return links_.wifi(n); }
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
    std::vector<Analyser> analysers_;
    device::io::LinkSet links_;
};

}  // namespace torvel::session
