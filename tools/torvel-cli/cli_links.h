// Choosing and opening the link to an analyser from the command line.
#pragma once

#include <QString>

#include <iostream>
#include <optional>
#include <string>

#include "cli_args.h"
#include "device/link_io.h"

namespace torvel::cli {

struct LinkTarget {
    bool tcp = false;
    QString device;      // serial: the device file
    int portNumber = 1;  // serial: the number the messages name
    std::string host;    // tcp
    std::string port;    // tcp
};

// Takes exactly one of --port N, --device PATH, --tcp HOST:PORT.
[[nodiscard]] std::optional<LinkTarget> takeLinkTarget(ArgList& args, std::string& error);

// Messages of the links on the terminal (standard error).
class TerminalObserver final : public device::LinkObserver {
  public:
    void showError(std::string_view text) override;
    void showInformation(std::string_view text) override { print("", text); }
    void setLinkStatus(std::string_view text) override { print("Состояние: ", text); }
    void linkStateChanged() override {}
    bool errorShown = false;

    static void print(const char* prefix, std::string_view text);
};

}  // namespace torvel::cli
