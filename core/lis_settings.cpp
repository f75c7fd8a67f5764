#include "core/lis_settings.h"

#include <algorithm>
#include <array>
#include <utility>

namespace torvel {

namespace {

template <typename E, std::size_t N>
E enumFromText(const IniFile& file, const char* key, const std::array<std::pair<E, const char*>, N>& names,
               E fallback) {
    const auto text = file.value(kLisSection, key);
    if (!text) {
        return fallback;
    }
    for (const auto& [value, name] : names) {
        if (*text == name) {
            return value;
        }
    }
    return fallback;
}

template <typename E, std::size_t N>
const char* enumText(E value, const std::array<std::pair<E, const char*>, N>& names) {
    for (const auto& [v, name] : names) {
        if (v == value) {
            return name;
        }
    }
    return names.front().second;
}

constexpr std::array kProtocols{std::pair{LisSettings::Protocol::Hl7, "HL7"},
                                std::pair{LisSettings::Protocol::Astm, "ASTM"}};
constexpr std::array kAttachments{std::pair{LisSettings::Attachment::None, "None"},
                                  std::pair{LisSettings::Attachment::Curve, "Curve"},
                                  std::pair{LisSettings::Attachment::Report, "Report"}};
constexpr std::array kCharsets{std::pair{LisSettings::Charset::Utf8, "UTF-8"},
                               std::pair{LisSettings::Charset::Windows1251, "Windows-1251"}};

int clampedInteger(const IniFile& file, const char* key, int fallback, int low, int high) {
    return std::clamp(file.readInteger(kLisSection, key, fallback), low, high);
}

bool flag(const IniFile& file, const char* key, bool fallback) {
    return file.readInteger(kLisSection, key, fallback ? 1 : 0) != 0;
}

std::string text(const IniFile& file, const char* key, const std::string& fallback) {
    return file.value(kLisSection, key).value_or(fallback);
}

}  // namespace

LisSettings readLisSettings(const IniFile& file) {
    const LisSettings d;
    LisSettings s;
    s.enabled = flag(file, "Enabled", d.enabled);
    s.protocol = enumFromText(file, "Protocol", kProtocols, d.protocol);
    s.host = text(file, "Host", d.host);
    s.port = clampedInteger(file, "Port", d.port, 1, 65535);
    s.serialDevice = text(file, "Device", d.serialDevice);
    s.persistent = flag(file, "Persistent", d.persistent);
    s.replySeconds = clampedInteger(file, "Reply_Seconds", d.replySeconds, 1, 600);
    s.autoSend = flag(file, "Auto_Send", d.autoSend);
    s.attachment = enumFromText(file, "Attach", kAttachments, d.attachment);
    s.charset = enumFromText(file, "Charset", kCharsets, d.charset);
    s.retryCeilingSeconds = clampedInteger(file, "Retry_Ceiling_Seconds", d.retryCeilingSeconds, 1, 86400);
    s.facility = text(file, "Facility", d.facility);
    s.receivingApplication = text(file, "Receiving_Application", d.receivingApplication);
    s.receivingFacility = text(file, "Receiving_Facility", d.receivingFacility);
    return s;
}

void writeLisSettings(IniFile& file, const LisSettings& s) {
    file.setInteger(kLisSection, "Enabled", s.enabled ? 1 : 0);
    file.setValue(kLisSection, "Protocol", enumText(s.protocol, kProtocols));
    file.setValue(kLisSection, "Host", s.host);
    file.setInteger(kLisSection, "Port", s.port);
    file.setValue(kLisSection, "Device", s.serialDevice);
    file.setInteger(kLisSection, "Persistent", s.persistent ? 1 : 0);
    file.setInteger(kLisSection, "Reply_Seconds", s.replySeconds);
    file.setInteger(kLisSection, "Auto_Send", s.autoSend ? 1 : 0);
    file.setValue(kLisSection, "Attach", enumText(s.attachment, kAttachments));
    file.setValue(kLisSection, "Charset", enumText(s.charset, kCharsets));
    file.setInteger(kLisSection, "Retry_Ceiling_Seconds", s.retryCeilingSeconds);
    file.setValue(kLisSection, "Facility", s.facility);
    file.setValue(kLisSection, "Receiving_Application", s.receivingApplication);
    file.setValue(kLisSection, "Receiving_Facility", s.receivingFacility);
}

}  // namespace torvel
