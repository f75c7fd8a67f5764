// Command line of torvel-sim.
#pragma once

#include <optional>
#include <string>

#include "device/analyser_model.h"

namespace torvel::sim {

struct Options {
    std::optional<std::string> ptyLink;  // --pty PATH
    std::optional<std::string> tcpHost;  // --tcp HOST:PORT
    int tcpPort = 0;
    std::optional<std::string> logFile;  // --log FILE
    std::optional<double> waterAfterSeconds;
    std::optional<std::string> waterFlag;
    device::Millis splitGap{60};
    std::optional<long> closeAfter;  // --close-after N: TCP connections are closed after N frames
    device::AnalyserConfig analyser;
};

// Parses the arguments; on a mistake returns nothing and sets `error`.
std::optional<Options> parseOptions(int argc, char** argv, std::string& error);

extern const char* const kUsage;

}  // namespace torvel::sim
