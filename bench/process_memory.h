// The resident memory of this process, for the benchmarks' memory figures.
#pragma once

#include <fstream>
#include <string>

namespace torvel::bench {

// A "Vm...:" line of /proc/self/status in MiB (0 where /proc is not there).
inline double statusMiB(const std::string& key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key, 0) == 0) {
            return std::stod(line.substr(key.size())) / 1024.0;
        }
    }
    return 0;
}

// VmRSS: resident now.
inline double rssMiB() {
    return statusMiB("VmRSS:");
}
// VmHWM: the most the process has been resident so far.
inline double peakRssMiB() {
    return statusMiB("VmHWM:");
}

}  // namespace torvel::bench
