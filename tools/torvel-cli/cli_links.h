// Choosing and opening the link to an analyser from the command line.
#pragma once

#include <QString>

#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <utility>

#include "cli_args.h"
#include "core/program_folder.h"
#include "device/io/link_set.h"
#include "device/link_io.h"
#include "device/serial_link.h"
#include "device/wifi_link.h"

namespace torvel::cli {

struct LinkTarget {
    bool tcp = false;
    QString device;      // serial: the device file
    int portNumber = 1;  // serial: the number the messages name
    std::string host;    // tcp
    std::string port;    // tcp
};

// "HOST:PORT" (or "[IPv6]:PORT") with a non-empty host and a port 1..65535.
[[nodiscard]] std::optional<std::pair<std::string, std::string>> parseTcpAddress(const std::string& text);

// Takes exactly one of --port N, --device PATH, --tcp HOST:PORT. A port number
// maps to its device by the usual rule, with Com_Port/Device_Port_N of the
// folder's Torvel_Conf.ini as the settings' choice.
[[nodiscard]] std::optional<LinkTarget> takeLinkTarget(ArgList& args, const ProgramFolder& folder,
                                                       std::string& error);

// The analyser a study runs on and what it is: --analyser K (1 when absent) of the
// program folder's analysers, of K's kind; its link is the one --port, --device
// or --tcp names, or else K's port in the settings (given --analyser alone).
struct AnalyserChoice {
    LinkTarget target;
    int number = 1;
    int kind = 1;
};
[[nodiscard]] std::optional<AnalyserChoice> takeAnalyser(ArgList& args, const ProgramFolder& folder,
                                                         std::string& error);

// The value of --analyser: 1 or 2, and analyser 2 only on a serial port; nothing
// (with a message) for anything else.
[[nodiscard]] std::optional<int> parseAnalyser(const std::string& text, const LinkTarget& target);

// Messages of the links on the terminal (standard error).
class TerminalObserver final : public device::LinkObserver {
  public:
    void showError(std::string_view text) override;
    void showInformation(std::string_view text) override { print("", text); }
    void setLinkStatus(std::string_view text) override { print("Состояние: ", text); }
    void linkStateChanged() override {}
    bool errorShown = false;
    // Called after an error was shown.
    std::function<void()> onError;

    static void print(const char* prefix, std::string_view text);
};

// The links of one analyser for a command: its serial port and, for analyser 1,
// the Wi-Fi link, on Qt timers, with their messages on the terminal.
class CliLinks {
  public:
    CliLinks(const LinkTarget& target, int analyser);

    // Opens the port (or connects) and calls `ready` once the open sequence
    // ("LED=1", "Heat=1") is through, or `failed` when the link cannot be had or
    // the analyser closes the connection (see reportLossWhenReady). False when it
    // failed at once (nothing will be called).
    bool openThen(std::function<void()> ready, std::function<void()> failed);
    // Disconnects (with "LED=0", "Heat=0") or closes the port, then calls `done`.
    void closeThen(std::function<void()> done);

    // A connection the analyser closes after the open sequence is reported too
    // (and ends the command); a study turns this off, as its run reports it.
    bool reportLossWhenReady = true;
    LinkTarget target;
    TerminalObserver ui;
    device::io::LinkSet set{ui};
    // The analyser's own serial link and the Wi-Fi link of the set.
    device::io::QtTimerFactory& timers;
    device::io::QtSerialPort& port;
    device::SerialLink& link;
    device::WifiLink& wifi;

  private:
    bool readyScheduled_ = false;
};

}  // namespace torvel::cli
