// Which analysers the workstation serves: how many, and for each its kind, its
// port and its pens, from Torvel_Conf.ini (and TCP_Conf.ini for analyser 1's
// Wi-Fi address).
//
//   [Analysers]  Count=N       1..8 analysers
//                Kind_K=1|2    analyser K's kind (1: serial or Wi-Fi, 2: serial only)
//                Address_K=HOST:PORT   a kind-1 analyser K reached over Wi-Fi
//   [Com_Port]   Number_Port_K=1..9    analyser K's serial port number
//                Device_Port_<number>  the device file of that port number
//   [Chart_K]    Series1_Pen_Width / _Color / _Style, Color_DotSeries1: its live curve and points
//
// The environment variable TORVEL_PORT_<number> names the device of a port
// number before the settings do, so TORVEL_PORT_K points analyser K at a device
// when analyser K is on port K (the default of analysers 3..8 on a free port).
//
// Without a valid Count the workstation is the two-analyser program: analyser 1
// of kind 1 and analyser 2 of kind 2 on their Com_Port numbers, the second one
// used only when the user chooses two analysers (`chosenAtRunTime`).
//
// Bad values never stop the program; each adds a notice and falls back:
// - Count missing, not a number or outside 1..8: the two-analyser program above.
// - Kind_K missing (silently) or not 1 or 2: kind 1 for odd K, 2 for even K.
// - Number_Port_K missing (silently) or outside 1..9: analysers 1 and 2 take their
//   settings defaults, others the lowest number that no earlier analyser uses.
// - A port number given to two analysers stays (the second cannot open it); a notice says so.
// - Address_K that is not HOST:PORT, or given to a kind-2 analyser: ignored, the analyser is on serial.
// - A pen value out of range: that value's default.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/device_settings.h"
#include "core/ini_file.h"

namespace torvel {

inline constexpr int kMaxAnalysers = 8;
inline constexpr int kMaxPortNumber = 9;

struct AnalyserPort {
    int number = 1;       // serial port number 1..9
    std::string device;   // TORVEL_PORT_<number>, else Device_Port_<number>; empty: the usual device rule
    bool wifi = false;    // reached over Wi-Fi at host:port (kind 1 only)
    std::string host;     // kind 1: the Wi-Fi address, also when it starts on serial
    std::string tcpPort;  // kind 1
    friend bool operator==(const AnalyserPort&, const AnalyserPort&) = default;
};

// Colours as the settings keep them (red in the low byte); style codes 1..6.
struct AnalyserPens {
    long long width = 1;
    long long colour = 255;
    long long style = 1;
    long long pointColour = 16711680;
    friend bool operator==(const AnalyserPens&, const AnalyserPens&) = default;
};

struct RosterEntry {
    int number = 1;  // 1..8, as the pages and messages name it
    int kind = 1;    // 1 or 2
    AnalyserPort port;
    AnalyserPens pens;
};

struct AnalyserRoster {
    std::vector<RosterEntry> analysers;
    // No valid [Analysers] Count: analysers 1 and 2, the window starting with one of them.
    bool chosenAtRunTime = true;
};

// The value of an environment variable; nothing (or an empty text) when it is not set.
using Environment = std::function<std::optional<std::string>(std::string_view name)>;

// `conf` is Torvel_Conf.ini (null without a file), `wifi` TCP_Conf.ini's settings.
[[nodiscard]] AnalyserRoster readAnalyserRoster(const IniFile* conf, const WifiSettings& wifi,
                                                const Environment& environment,
                                                std::vector<std::string>* notices);

// [Analysers] Count and Kind_K for the kinds given (1..8 of them); keys of
// analysers past the count stay in the file and are not read.
void writeAnalyserRoster(IniFile& conf, const std::vector<int>& kinds);

// "HOST:PORT" (or "[IPv6]:PORT") with a host of letters, digits, '.', '-', ':'
// and '_' and a port 1..65535.
[[nodiscard]] std::optional<std::pair<std::string, std::string>> parseHostPort(std::string_view text);

}  // namespace torvel
