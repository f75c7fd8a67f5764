// Starts torvel-sim for a test and makes sure it is gone afterwards.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

extern char** environ;

namespace torvel::testing {

// A loopback TCP port nothing listens on now, chosen by the system: tests that run side
// by side (each starting its own simulator) do not pick the same one. -1 when it fails.
inline int freeTcpPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        return -1;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = -1;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
        port = ntohs(address.sin_port);
    }
    close(fd);
    return port;
}

// Runs the event loop for `ms` milliseconds.
inline void spin(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until `done` holds or `ms` have passed; says whether it held.
inline bool waitFor(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        usleep(2000);
    }
    return true;
}

// Starts `program` with `args`, its standard output (and standard error, when
// asked) going into a pipe whose reading end `output` receives; -1 when it fails.
inline pid_t spawnWithOutput(const char* program, std::vector<std::string> args, bool alsoErrors,
                             int& output) {
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0) {
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    if (alsoErrors) {
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    }
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    pid_t pid = -1;
    if (posix_spawn(&pid, program, &actions, nullptr, argv.data(), environ) != 0) {
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    output = fds[0];
    return pid;
}

class SimProcess {
  public:
    explicit SimProcess(std::vector<std::string> args) {
        int output = -1;
        pid_ = spawnWithOutput(TORVEL_SIM, std::move(args), false, output);
        if (pid_ < 0) {
            if (output >= 0) {
                close(output);
            }
            return;
        }
        // Ready once it has printed its first line.
        FILE* out = fdopen(output, "r");
        char line[256];
        ready_ = out != nullptr && std::fgets(line, sizeof line, out) != nullptr;
        if (out != nullptr) {
            std::fclose(out);
        }
    }
    ~SimProcess() { stop(); }
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    [[nodiscard]] bool ready() const { return ready_ && pid_ > 0; }

    void stop(int signal = SIGTERM) {
        if (pid_ > 0) {
            kill(pid_, signal);
            int status = 0;
            waitpid(pid_, &status, 0);
            pid_ = -1;
        }
    }

  private:
    pid_t pid_ = -1;
    bool ready_ = false;
};

// The simulator's log: one line per received frame.
struct LogLine {
    long time;
    std::string text;
    bool crcValid;
    long value;  // -1 without a served value
};

inline std::vector<LogLine> readSimLog(const QString& file) {
    std::vector<LogLine> lines;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        return lines;
    }
    for (const QByteArray& raw : f.readAll().split('\n')) {
        const auto parts = raw.split('\t');
        if (parts.size() < 3) {
            continue;
        }
        LogLine l{parts[0].toLong(), parts[1].toStdString(), parts[2] == "crc_ok", -1};
        if (parts.size() > 3 && parts[3].startsWith("value=")) {
            l.value = parts[3].mid(6).toLong();
        }
        lines.push_back(l);
    }
    return lines;
}

}  // namespace torvel::testing
