// The sensor set-up values of Zak.ini and the Wi-Fi settings of TCP_Conf.ini.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/ini_file.h"

namespace torvel {

// Zak.ini, section "tools": five whole numbers, written as text.
struct ZakSettings {
    int EdR = 65;      // R of analyser 1, 0..255
    int EdF = 2780;    // frequency of analyser 1, 0..9999999
    int EdR13 = 250;   // R2, 0..255
    int EdR_2 = 25;    // R of analyser 2, 0..255
    int EdF_2 = 3000;  // frequency of analyser 2, 0..9999999
    // Analysers 3..8 by number: their own R and frequency ("EdR_K", "EdF_K"), once the file or a
    // calibration gave them.
    struct Own {
        int R = 0;
        int F = 0;
        friend bool operator==(const Own&, const Own&) = default;
    };
    std::map<int, Own> own{};

    friend bool operator==(const ZakSettings&, const ZakSettings&) = default;
};

// A missing file, key or a value that is not a number in range keeps the initial
// value; each such case adds a notice (the status bar shows them).
[[nodiscard]] ZakSettings readZak(const IniFile* file, std::vector<std::string>* notices);
void writeZak(IniFile& file, const ZakSettings& z);

// TCP_Conf.ini: the analyser's address and port, the test message and its "+CRC" switch.
struct WifiSettings {
    std::string address = "192.168.4.1";  // the analyser's own access point
    std::string port = "10001";
    std::string message = "Send";
    bool addCrc = true;

    friend bool operator==(const WifiSettings&, const WifiSettings&) = default;
};

[[nodiscard]] WifiSettings readWifi(const IniFile* file);

// Com_Port/Device_Port_<N> of Torvel_Conf.ini: the device file chosen for port N; empty when not set.
[[nodiscard]] std::string devicePortSetting(const IniFile* conf, int number);
void writeWifi(IniFile& file, const WifiSettings& w);

}  // namespace torvel
