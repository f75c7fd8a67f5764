#include "cli_links.h"

#include "device/io/link_wiring.h"
#include "device/io/port_paths.h"

#include <QTimer>

namespace torvel::cli {

std::optional<LinkTarget> takeLinkTarget(ArgList& args, std::string& error) {
    const auto port = args.take("--port");
    const auto path = args.take("--device");
    const auto tcp = args.take("--tcp");
    if (static_cast<int>(port.has_value()) + static_cast<int>(path.has_value()) +
            static_cast<int>(tcp.has_value()) !=
        1) {
        error = "Укажите одно из --port N, --device PATH, --tcp HOST:PORT";
        return std::nullopt;
    }
    LinkTarget t;
    if (tcp) {
        const auto colon = tcp->rfind(':');
        if (colon == std::string::npos) {
            error = "--tcp ждёт HOST:PORT";
            return std::nullopt;
        }
        t.tcp = true;
        t.host = tcp->substr(0, colon);
        t.port = tcp->substr(colon + 1);
        return t;
    }
    if (port) {
        bool ok = false;
        t.portNumber = QString::fromStdString(*port).toInt(&ok);
        if (!ok || t.portNumber < 1 || t.portNumber > 9) {
            error = "Номер порта от 1 до 9: " + *port;
            return std::nullopt;
        }
        t.device = device::io::serialDevicePath(t.portNumber);
        return t;
    }
    t.device = QString::fromStdString(*path);
    return t;
}

std::optional<int> parseAnalyser(const std::string& text, const LinkTarget& target) {
    const int analyser = text == "2" ? 2 : text == "1" ? 1 : 0;
    if (analyser == 0 || (analyser == 2 && target.tcp)) {
        std::cerr << "Анализатор 1 или 2; анализатор 2 работает только через последовательный порт\n";
        return std::nullopt;
    }
    return analyser;
}

void TerminalObserver::showError(std::string_view text) {
    errorShown = true;
    print("Ошибка: ", text);
    if (onError) {
        onError();
    }
}

void TerminalObserver::print(const char* prefix, std::string_view text) {
    std::string s(text);
    for (auto& c : s) {
        c = c == '\r' ? ' ' : c;
    }
    std::cerr << prefix << s << "\n";
}

CliLinks::CliLinks(const LinkTarget& t, int analyser)
    : target(t),
      port(t.tcp ? device::io::serialDevicePath(1) : t.device),
      link(analyser, port, timers, ui),
      wifi(client, timers, ui),
      analyser_(analyser) {
    link.setPortNumber(t.portNumber);
    device::io::attach(port, link);
    device::io::attach(client, wifi);
}

bool CliLinks::openThen(std::function<void()> ready, std::function<void()> failed) {
    if (target.tcp) {
        // The link reports the connection through its flags, a failure through its error message.
        ui.onStateChanged = [this, ready] {
            if (wifi.isConnected() && !readyScheduled_) {
                readyScheduled_ = true;
                QTimer::singleShot(1300, ready);  // "LED=1" after 1 s, "Heat=1" 100 ms later
            }
        };
        ui.onError = failed;
        wifi.connect(target.host, target.port);
        return !ui.errorShown;
    }
    if (!link.open()) {
        std::cerr << port.lastError().toStdString() << "\n";
        return false;
    }
    // Port 1 waits 1 s before "LED=1"; both send "Heat=1" a second after it.
    QTimer::singleShot(analyser_ == 1 ? 2200 : 1200, ready);
    return true;
}

void CliLinks::closeThen(std::function<void()> done) {
    if (wifi.isConnected()) {
        wifi.disconnect();
    } else {
        link.close();
    }
    QTimer::singleShot(300, done);
}

}  // namespace torvel::cli
