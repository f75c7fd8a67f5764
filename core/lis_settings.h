// The link to the laboratory information system, section [LIS] of Torvel_Conf.ini.
// Off by default: a workstation sends nothing until the laboratory sets it up.
#pragma once

#include <string>

#include "core/ini_file.h"

namespace torvel {

struct LisSettings {
    enum class Protocol { Hl7, Astm };
    enum class Attachment { None, Curve, Report };  // the curve as PNG, the printed report as PDF
    enum class Charset { Utf8, Windows1251 };

    bool enabled = false;
    Protocol protocol = Protocol::Hl7;
    std::string host = "127.0.0.1";
    int port = 2575;
    std::string serialDevice;  // ASTM on a serial line instead of TCP when set
    bool persistent = true;    // one connection kept open, or one per message
    int replySeconds = 15;     // the longest wait for the LIS's answer
    bool autoSend = true;      // every finished study is queued
    Attachment attachment = Attachment::None;
    Charset charset = Charset::Utf8;  // ASTM only: HL7 is always UTF-8
    int retryCeilingSeconds = 600;    // the back-off between attempts grows up to this
    std::string facility;             // MSH-4, the H record's sender
    std::string receivingApplication;
    std::string receivingFacility;

    friend bool operator==(const LisSettings&, const LisSettings&) = default;
};

inline constexpr const char* kLisSection = "LIS";

// A missing or malformed key keeps its default; numbers are clamped to their ranges.
[[nodiscard]] LisSettings readLisSettings(const IniFile& file);
void writeLisSettings(IniFile& file, const LisSettings& settings);

}  // namespace torvel
