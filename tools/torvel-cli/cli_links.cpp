#include "cli_links.h"

#include "device/io/port_paths.h"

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

void TerminalObserver::showError(std::string_view text) {
    errorShown = true;
    print("Ошибка: ", text);
}

void TerminalObserver::print(const char* prefix, std::string_view text) {
    std::string s(text);
    for (auto& c : s) {
        c = c == '\r' ? ' ' : c;
    }
    std::cerr << prefix << s << "\n";
}

}  // namespace torvel::cli
