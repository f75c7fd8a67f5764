#include "sim_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>

namespace torvel::sim {

using device::Millis;

Server::Server(Options options)
    : options_(std::move(options)), model_(options_.analyser), start_(std::chrono::steady_clock::now()) {}

Server::~Server() {
    for (const auto& p : peers_) {
        if (!p.isPty) {
            ::close(p.fd);
        }
    }
    if (listener_ >= 0) {
        ::close(listener_);
    }
    if (ptyMaster_ >= 0) {
        ::close(ptyMaster_);
    }
    if (ptySlave_ >= 0) {
        ::close(ptySlave_);
    }
    if (options_.ptyLink) {
        std::error_code ec;
        std::filesystem::remove(*options_.ptyLink, ec);
    }
}

Millis Server::now() const {
    return std::chrono::duration_cast<Millis>(std::chrono::steady_clock::now() - start_);
}

bool Server::start() {
    if (options_.logFile) {
        log_.open(*options_.logFile, std::ios::out | std::ios::trunc);
        if (!log_) {
            std::cerr << "torvel-sim: не удалось открыть журнал " << *options_.logFile << "\n";
            return false;
        }
    }
    if (options_.ptyLink) {
        ptyMaster_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (ptyMaster_ < 0 || grantpt(ptyMaster_) != 0 || unlockpt(ptyMaster_) != 0) {
            std::cerr << "torvel-sim: нет псевдотерминала: " << std::strerror(errno) << "\n";
            return false;
        }
        const char* slaveName = ptsname(ptyMaster_);
        // Keeping the slave open means the master never sees a hang-up when a client closes it.
        ptySlave_ = ::open(slaveName, O_RDWR | O_NOCTTY);
        if (ptySlave_ < 0) {
            std::cerr << "torvel-sim: " << slaveName << ": " << std::strerror(errno) << "\n";
            return false;
        }
        termios t{};
        tcgetattr(ptySlave_, &t);
        cfmakeraw(&t);
        cfsetspeed(&t, B115200);
        tcsetattr(ptySlave_, TCSANOW, &t);
        std::error_code ec;
        std::filesystem::remove(*options_.ptyLink, ec);
        std::filesystem::create_symlink(slaveName, *options_.ptyLink, ec);
        if (ec) {
            std::cerr << "torvel-sim: не удалось создать ссылку " << *options_.ptyLink << ": " << ec.message()
                      << "\n";
            return false;
        }
        peers_.push_back({ptyMaster_, {}, true});
    }
    if (options_.tcpHost) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        const int yes = 1;
        setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<std::uint16_t>(options_.tcpPort));
        const std::string host = *options_.tcpHost == "localhost" ? "127.0.0.1" : *options_.tcpHost;
        if (inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1 ||
            (ntohl(addr.sin_addr.s_addr) >> 24) != 127) {
            std::cerr << "torvel-sim: слушаем только адреса 127.x.x.x, а не " << host << "\n";
            return false;
        }
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(listener_, 4) != 0) {
            std::cerr << "torvel-sim: порт " << options_.tcpPort << ": " << std::strerror(errno) << "\n";
            return false;
        }
    }
    return true;
}

void Server::log(const device::FrameRecord& r) {
    if (!log_) {
        return;
    }
    log_ << r.time.count() << '\t' << r.text << '\t' << (r.crcValid ? "crc_ok" : "crc_bad");
    if (r.servedValue) {
        log_ << "\tvalue=" << *r.servedValue;
    }
    log_ << '\n' << std::flush;
}

void Server::answer(Peer& peer, const std::vector<device::ReceivedFrame>& frames) {
    for (const auto& f : frames) {
        ++peer.frames;
        device::FrameRecord record;
        const auto replies = model_.onFrame(f, now(), &record);
        log(record);
        for (const auto& reply : replies) {
            Millis due = now() + reply.delay;
            for (const auto& part : reply.parts) {
                pending_.push_back({due, peer.fd, part});
                due += options_.splitGap;
            }
        }
    }
}

void Server::dropPeer(int fd) {
    ::close(fd);
    peers_.erase(std::remove_if(peers_.begin(), peers_.end(), [fd](const Peer& p) { return p.fd == fd; }),
                 peers_.end());
    pending_.erase(
        std::remove_if(pending_.begin(), pending_.end(), [fd](const Pending& p) { return p.fd == fd; }),
        pending_.end());
}

void Server::hangUpDone() {
    if (!options_.closeAfter) {
        return;
    }
    std::vector<int> done;
    for (const auto& p : peers_) {
        if (!p.isPty && p.frames >= *options_.closeAfter) {
            done.push_back(p.fd);
        }
    }
    for (const int fd : done) {
        dropPeer(fd);
    }
}

void Server::handleInput(Peer& peer) {
    std::uint8_t buf[512];
    const ssize_t n = ::read(peer.fd, buf, sizeof buf);
    if (n > 0) {
        answer(peer, peer.splitter.push({buf, static_cast<std::size_t>(n)}, now()));
    } else if (!peer.isPty && (n == 0 || (errno != EAGAIN && errno != EINTR))) {
        dropPeer(peer.fd);
    }
}

void Server::writePending() {
    const Millis t = now();
    std::stable_sort(pending_.begin(), pending_.end(),
                     [](const Pending& a, const Pending& b) { return a.due < b.due; });
    while (!pending_.empty() && pending_.front().due <= t) {
        const Pending p = pending_.front();
        pending_.erase(pending_.begin());
        if (::write(p.fd, p.bytes.data(), p.bytes.size()) < 0 && errno != EAGAIN) {
            std::cerr << "torvel-sim: запись не удалась: " << std::strerror(errno) << "\n";
        }
    }
}

void Server::updateWater() {
    if (!options_.waterAfterSeconds && !options_.waterFlag) {
        return;  // the model follows the set-up itself
    }
    bool water = false;
    if (options_.waterAfterSeconds) {
        water = static_cast<double>(now().count()) >= *options_.waterAfterSeconds * 1000.0;
    }
    if (options_.waterFlag) {
        std::error_code ec;
        water = water || std::filesystem::exists(*options_.waterFlag, ec);
    }
    model_.setWater(water);
}

void Server::run(const volatile bool& stop) {
    while (!stop) {
        std::vector<pollfd> fds;
        for (const auto& p : peers_) {
            fds.push_back({p.fd, POLLIN, 0});
        }
        if (listener_ >= 0) {
            fds.push_back({listener_, POLLIN, 0});
        }
        int timeout = 20;
        if (!pending_.empty()) {
            const auto next =
                std::min_element(pending_.begin(), pending_.end(), [](const Pending& a, const Pending& b) {
                    return a.due < b.due;
                })->due;
            timeout = static_cast<int>(std::clamp<long>((next - now()).count(), 0, 20));
        }
        const int ready = ::poll(fds.data(), fds.size(), timeout);
        if (ready < 0 && errno != EINTR) {
            break;
        }
        updateWater();
        for (const auto& pfd : fds) {
            if ((pfd.revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
                continue;
            }
            if (pfd.fd == listener_) {
                const int c = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK);
                if (c >= 0) {
                    const int yes = 1;
                    setsockopt(c, IPPROTO_TCP, 1 /* TCP_NODELAY */, &yes, sizeof yes);
                    peers_.push_back({c, {}, false});
                }
                continue;
            }
            const auto it =
                std::find_if(peers_.begin(), peers_.end(), [&](const Peer& p) { return p.fd == pfd.fd; });
            if (it != peers_.end()) {
                handleInput(*it);
            }
        }
        for (auto& p : peers_) {
            answer(p, p.splitter.flush(now()));
        }
        hangUpDone();
        writePending();
    }
}

}  // namespace torvel::sim
