#include "cli_links.h"

#include "cli_common.h"
#include "core/analyser_roster.h"
#include "core/device_settings.h"

#include "device/io/port_paths.h"
#include "device/link_texts.h"

#include <QTimer>

#include "core/text_escape.h"

namespace torvel::cli {

namespace {
constexpr std::size_t kMessageChars = 500;
}  // namespace

std::optional<std::pair<std::string, std::string>> parseTcpAddress(const std::string& text) {
    return parseHostPort(text);
}

std::optional<LinkTarget> takeLinkTarget(ArgList& args, const ProgramFolder& folder, std::string& error) {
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
        const auto address = parseTcpAddress(*tcp);
        if (!address) {
            error = "--tcp ждёт АДРЕС:ПОРТ (порт 1..65535), а не \"" + printableText(*tcp) + "\"";
            return std::nullopt;
        }
        t.tcp = true;
        t.host = address->first;
        t.port = address->second;
        return t;
    }
    if (port) {
        bool ok = false;
        t.portNumber = QString::fromStdString(*port).toInt(&ok);
        if (!ok || t.portNumber < 1 || t.portNumber > 9) {
            error = "Номер порта от 1 до 9: " + *port;
            return std::nullopt;
        }
        t.device = device::io::serialDevicePath(
            t.portNumber, QString::fromStdString(readConfSettings(folder).devicePort(t.portNumber)));
        return t;
    }
    t.device = QString::fromStdString(*path);
    return t;
}

std::optional<AnalyserChoice> takeAnalyser(ArgList& args, const ProgramFolder& folder, std::string& error) {
    const auto numberText = args.take("--analyser");
    const bool linkGiven = args.has("--port") || args.has("--device") || args.has("--tcp");
    AnalyserChoice choice;
    if (linkGiven || !numberText) {
        auto target = takeLinkTarget(args, folder, error);
        if (!target) {
            return std::nullopt;
        }
        choice.target = std::move(*target);
    }
    if (!numberText) {
        return choice;
    }
    std::vector<std::string> notices;
    const auto roster = readRoster(folder, &notices);
    for (const auto& n : notices) {
        std::cerr << n << "\n";
    }
    const int count = static_cast<int>(roster.analysers.size());
    bool ok = false;
    choice.number = QString::fromStdString(*numberText).toInt(&ok);
    if (!ok || choice.number < 1 || choice.number > count) {
        error = "Анализатор от 1 до " + std::to_string(count) +
                " (число анализаторов в настройках): " + printableText(*numberText);
        return std::nullopt;
    }
    const RosterEntry& entry = roster.analysers[static_cast<std::size_t>(choice.number - 1)];
    choice.kind = entry.kind;
    if (!linkGiven) {
        choice.target.tcp = entry.port.wifi;
        choice.target.host = entry.port.host;
        choice.target.port = entry.port.tcpPort;
        choice.target.portNumber = entry.port.number;
        choice.target.device = entry.port.device.empty() ? device::io::serialDevicePath(entry.port.number)
                                                         : QString::fromStdString(entry.port.device);
    }
    if (choice.kind == 2 && choice.target.tcp) {
        error = "Анализатор " + std::to_string(choice.number) +
                " второго типа работает только через последовательный порт";
        return std::nullopt;
    }
    return choice;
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
    // Message boxes break lines with '\r'; anything else that could steer the
    // terminal (it may come from the analyser) is shown escaped.
    std::string s(text);
    for (auto& c : s) {
        c = c == '\r' ? ' ' : c;
    }
    std::string shown;
    std::size_t start = 0;
    while (start <= s.size()) {
        const auto eol = s.find('\n', start);
        shown += printableText(std::string_view(s).substr(start, eol - start), kMessageChars);
        if (eol == std::string::npos) {
            break;
        }
        shown += '\n';
        start = eol + 1;
    }
    std::cerr << prefix << shown << "\n";
}

CliLinks::CliLinks(const LinkTarget& t, int analyser)
    : target(t), timers(set.timers()), port(set.port(analyser)), link(set.link(analyser)), wifi(set.wifi()) {
    port.setDevicePath(t.tcp ? device::io::serialDevicePath(1) : t.device);
    link.setPortNumber(t.portNumber);
}

bool CliLinks::openThen(std::function<void()> ready, std::function<void()> failed) {
    // `ready` once the link reports its open sequence ("LED=1", "Heat=1") through.
    const auto once = [this, ready] {
        if (!readyScheduled_) {
            readyScheduled_ = true;
            ready();
        }
    };
    if (target.tcp) {
        wifi.onReady(once);
        ui.onError = failed;  // a failed connection is reported through the link's error message
        // An analyser that accepts and then closes: the open sequence will never end.
        wifi.onLost([this] {
            if (!readyScheduled_ || reportLossWhenReady) {
                ui.showError(device::texts::kWifiClosed);
            }
        });
        wifi.connect(target.host, target.port);
        return !ui.errorShown;
    }
    link.onReady(once);
    if (!link.open()) {
        std::cerr << port.lastError().toStdString() << "\n";
        return false;
    }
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
