// torvel-sim: a simulated analyser on a pseudo-terminal and/or a TCP port.
#include <csignal>
#include <iostream>

#include "sim_options.h"
#include "sim_server.h"

namespace {
volatile bool gStop = false;
void onSignal(int) {
    gStop = true;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::cout << torvel::sim::kUsage;
        return 0;
    }
    std::string error;
    auto options = torvel::sim::parseOptions(argc, argv, error);
    if (!options) {
        std::cerr << "torvel-sim: " << error << "\n" << torvel::sim::kUsage;
        return 2;
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::signal(SIGPIPE, SIG_IGN);
    torvel::sim::Server server(std::move(*options));
    if (!server.start()) {
        return 1;
    }
    std::cout << "torvel-sim: готов" << std::endl;
    server.run(gStop);
    return 0;
}
