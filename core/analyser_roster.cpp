#include "core/analyser_roster.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>

#include "core/conf_settings.h"
#include "core/stored_pen.h"

namespace torvel {

namespace {

constexpr const char* kSection = "Analysers";
constexpr long long kColourMax = 0xFFFFFF;

AnalyserPens defaultPens(int number) {
    if (number == 1) {
        return {};
    }
    if (number == 2) {
        return {3, colourValueOfRgb(0x0000A0), 1, 33023};
    }
    return {3, analyserCurveColour(number), 1, 16711680};
}

// The key's table entry when Torvel_Conf.ini has one (its defaults and range), else one with `fallback`.
ConfKey keyOf(const std::string& section, const std::string& key, long long fallback, long long min,
              long long max) {
    for (const auto& k : confKeys()) {
        if (k.section == section && k.key == key) {
            return k;
        }
    }
    return {section, key, fallback, fallback, true, false, min, max};
}

long long readValue(const IniFile* conf, const ConfKey& key, std::vector<std::string>* notices) {
    return conf != nullptr ? readConfValue(*conf, key, notices) : key.withoutFile;
}

std::string numbered(const char* key, int number) {
    return std::string(key) + "_" + std::to_string(number);
}

void notice(std::vector<std::string>* notices, std::string text) {
    if (notices != nullptr) {
        notices->push_back(std::move(text));
    }
}

AnalyserPens readPens(const IniFile* conf, int number, std::vector<std::string>* notices) {
    const AnalyserPens d = defaultPens(number);
    const std::string section = numbered("Chart", number);
    return {readValue(conf, keyOf(section, "Series1_Pen_Width", d.width, 0, 100), notices),
            readValue(conf, keyOf(section, "Series1_Pen_Color", d.colour, 0, kColourMax), notices),
            readValue(conf, keyOf(section, "Series1_Pen_Style", d.style, 1, 6), notices),
            readValue(conf, keyOf(section, "Color_DotSeries1", d.pointColour, 0, kColourMax), notices)};
}

// Count when it is valid; nothing (with a notice when it is there but bad) otherwise.
std::optional<int> readCount(const IniFile* conf, std::vector<std::string>* notices) {
    if (conf == nullptr || !conf->value(kSection, "Count")) {
        return std::nullopt;
    }
    bool malformed = false;
    const int count = conf->readInteger(kSection, "Count", 0, &malformed);
    if (malformed || count < 1 || count > kMaxAnalysers) {
        notice(notices, "Неверное число анализаторов Analysers/Count=\"" + *conf->value(kSection, "Count") +
                            "\" (от 1 до 8): обслуживаются анализаторы 1 и 2");
        return std::nullopt;
    }
    return count;
}

int readKind(const IniFile* conf, int number, std::vector<std::string>* notices) {
    const int fallback = number % 2 == 1 ? 1 : 2;
    const std::string key = numbered("Kind", number);
    if (conf == nullptr || !conf->value(kSection, key)) {
        return fallback;
    }
    bool malformed = false;
    const int kind = conf->readInteger(kSection, key, fallback, &malformed);
    if (malformed || (kind != 1 && kind != 2)) {
        notice(notices, "Неверный тип анализатора Analysers/" + key + ", принят " + std::to_string(fallback));
        return fallback;
    }
    return kind;
}

// Analyser `number`'s port number; `taken` holds the earlier analysers' serial numbers.
int readPortNumber(const IniFile* conf, int number, const std::vector<int>& taken,
                   std::vector<std::string>* notices) {
    const std::string key = numbered("Number_Port", number);
    if (number <= 2) {
        return static_cast<int>(readValue(conf, confKey("Com_Port", key), notices));
    }
    int free = 1;
    while (free < kMaxPortNumber && std::find(taken.begin(), taken.end(), free) != taken.end()) {
        ++free;
    }
    return static_cast<int>(readValue(conf, keyOf("Com_Port", key, free, 1, kMaxPortNumber), notices));
}

AnalyserPort readPort(const IniFile* conf, const WifiSettings& wifi, const Environment& environment,
                      const RosterEntry& entry, const std::vector<int>& taken,
                      std::vector<std::string>* notices) {
    AnalyserPort port;
    port.number = readPortNumber(conf, entry.number, taken, notices);
    const auto env = environment ? environment("TORVEL_PORT_" + std::to_string(port.number)) : std::nullopt;
    port.device = env && !env->empty() ? *env : devicePortSetting(conf, port.number);
    if (entry.kind == 1 && entry.number == 1) {
        port.host = wifi.address;
        port.tcpPort = wifi.port;
    }
    const std::string key = numbered("Address", entry.number);
    const auto address = conf != nullptr ? conf->value(kSection, key) : std::nullopt;
    if (!address) {
        return port;
    }
    const auto parsed = parseHostPort(*address);
    if (entry.kind != 1 || !parsed) {
        notice(notices,
               "Адрес Wi-Fi Analysers/" + key + " не принят" +
                   (entry.kind != 1 ? ": анализатор типа 2 работает только через последовательный порт"
                                    : ": ожидается АДРЕС:ПОРТ") +
                   "; анализатор на порту " + std::to_string(port.number));
        return port;
    }
    port.wifi = true;
    port.host = parsed->first;
    port.tcpPort = parsed->second;
    return port;
}

}  // namespace

std::optional<std::pair<std::string, std::string>> parseHostPort(std::string_view text) {
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view host = text.substr(0, colon);
    const std::string_view port = text.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);  // [::1]:5000
    }
    const bool hostOk = !host.empty() && std::all_of(host.begin(), host.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '-' || c == ':' ||
               c == '_';
    });
    int number = 0;
    const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), number);
    const bool digits =
        !port.empty() && std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!hostOk || !digits || ec != std::errc() || end != port.data() + port.size() || number < 1 ||
        number > 65535) {
        return std::nullopt;
    }
    return std::pair{std::string(host), std::string(port)};
}

AnalyserRoster readAnalyserRoster(const IniFile* conf, const WifiSettings& wifi,
                                  const Environment& environment, std::vector<std::string>* notices) {
    AnalyserRoster roster;
    const auto count = readCount(conf, notices);
    roster.chosenAtRunTime = !count.has_value();
    std::vector<int> taken;  // every earlier analyser's port number, also of one on Wi-Fi
    for (int number = 1; number <= count.value_or(2); ++number) {
        RosterEntry entry;
        entry.number = number;
        entry.kind = count ? readKind(conf, number, notices) : number;
        entry.port = readPort(conf, wifi, environment, entry, taken, notices);
        entry.pens = readPens(conf, number, notices);
        const auto same = std::find_if(roster.analysers.begin(), roster.analysers.end(), [&](const auto& e) {
            return !e.port.wifi && e.port.number == entry.port.number;
        });
        if (!entry.port.wifi && same != roster.analysers.end()) {
            notice(notices, "Анализаторы " + std::to_string(same->number) + " и " + std::to_string(number) +
                                " указаны на одном порту " + std::to_string(entry.port.number));
        }
        taken.push_back(entry.port.number);
        roster.analysers.push_back(std::move(entry));
    }
    return roster;
}

void writeAnalyserRoster(IniFile& conf, const std::vector<int>& kinds) {
    conf.setInteger(kSection, "Count", static_cast<long long>(kinds.size()));
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        conf.setInteger(kSection, numbered("Kind", static_cast<int>(i) + 1), kinds[i]);
    }
}

}  // namespace torvel
