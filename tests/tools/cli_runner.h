// Runs torvel-cli as a user does and collects what it prints.
#pragma once

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace torvel::testing {

struct Run {
    int exitCode;
    std::string output;  // standard output and standard error together
};

// Runs a shell command line; `cli` below is the usual one.
inline Run shell(const std::string& line) {
    const std::string command = line + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return {-1, ""};
    }
    std::string out;
    std::array<char, 4096> buf{};
    while (const auto n = fread(buf.data(), 1, buf.size(), pipe)) {
        out.append(buf.data(), n);
    }
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

inline Run cli(const std::string& args) {
    return shell(std::string(TORVEL_CLI) + " " + args);
}

// torvel-cli with a user at the terminal who presses Enter once a second.
inline Run cliAnsweringEnter(const std::string& args) {
    return shell("while sleep 1; do echo; done | " + std::string(TORVEL_CLI) + " " + args);
}

inline bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

}  // namespace torvel::testing
