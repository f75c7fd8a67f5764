// torvel-cli as a running process: its output read as it comes, signals sent to
// it, and a hang guard that kills it when it never ends.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "sim_process.h"

namespace torvel::testing {

class CliProcess {
  public:
    explicit CliProcess(std::vector<std::string> args) {
        pid_ = spawnWithOutput(TORVEL_CLI, std::move(args), true, out_);
        fcntl(out_, F_SETFL, O_NONBLOCK);
    }
    ~CliProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) {
            close(out_);
        }
    }
    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;

    // Reads output until it contains `text` or the output ends (or `ms` pass).
    bool waitForOutput(const std::string& text, int ms) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (output.find(text) == std::string::npos) {
            if (!readSome(until)) {
                return output.find(text) != std::string::npos;
            }
        }
        return true;
    }

    void signal(int sig) const {
        if (pid_ > 0) {
            kill(pid_, sig);
        }
    }

    // Waits for the end and gives the exit code; nothing when it ended by a
    // signal or had to be killed after `ms` (it hung).
    std::optional<int> wait(int ms) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        int status = 0;
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            const auto now = std::chrono::steady_clock::now();
            if (now >= until) {
                kill(pid_, SIGKILL);
                waitpid(pid_, nullptr, 0);
                pid_ = -1;
                return std::nullopt;
            }
            if (!readSome(std::min(until, now + std::chrono::milliseconds(20)))) {
                poll(nullptr, 0, 5);  // the output has ended: the exit is a moment away
            }
        }
        pid_ = -1;
        while (readSome(std::chrono::steady_clock::now() + std::chrono::milliseconds(100))) {
        }
        return WIFEXITED(status) ? std::optional<int>(WEXITSTATUS(status)) : std::nullopt;
    }

    std::string output;

  private:
    // False once the output has ended or the time is up.
    bool readSome(std::chrono::steady_clock::time_point until) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (out_ < 0 || left.count() <= 0) {
            return false;
        }
        pollfd p{out_, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) {
            return false;
        }
        char buf[4096];
        const ssize_t n = read(out_, buf, sizeof buf);
        if (n <= 0) {
            return n < 0 && errno == EAGAIN;
        }
        output.append(buf, static_cast<std::size_t>(n));
        return true;
    }

    pid_t pid_ = -1;
    int out_ = -1;
};

}  // namespace torvel::testing
