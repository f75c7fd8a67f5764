// The resident memory of this process, for the benchmarks' memory figures.
#pragma once

#include <fstream>
#include <string>

namespace torvel::bench {

// VmRSS in MiB (0 where /proc is not there).
inline double rssMiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return 0;
}

}  // namespace torvel::bench
