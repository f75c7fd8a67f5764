#include <gtest/gtest.h>

#include <map>

#include "core/analyser_roster.h"

namespace torvel {
namespace {

struct RosterCase {
    const char* name;
    const char* conf;  // Torvel_Conf.ini; nullptr: no file
    std::map<std::string, std::string> env;
    // Expected: one "kind:port-number:device:wifi-host:tcp-port" per analyser, wifi host empty when on
    // serial.
    std::vector<std::string> analysers;
    bool chosenAtRunTime;
    std::size_t notices;
};

std::string describe(const RosterEntry& e) {
    return std::to_string(e.kind) + ":" + std::to_string(e.port.number) + ":" + e.port.device + ":" +
           (e.port.wifi ? e.port.host + ":" + e.port.tcpPort : std::string());
}

const RosterCase kCases[] = {
    {"no file: today's two, port 3 for analyser 2", nullptr, {}, {"1:1::", "2:3::"}, true, 0},
    {"file without the section: Com_Port as written",
     "[Com_Port]\nNumber_Port_1=4\nNumber_Port_2=5\nDevice_Port_5=/dev/ttyS9\n",
     {},
     {"1:4::", "2:5:/dev/ttyS9:"},
     true,
     0},
    {"the environment names a port number's device before the settings",
     "[Com_Port]\nNumber_Port_1=1\nNumber_Port_2=2\nDevice_Port_2=/dev/ttyS9\n",
     {{"TORVEL_PORT_2", "/tmp/sim2"}, {"TORVEL_PORT_1", ""}},
     {"1:1::", "2:2:/tmp/sim2:"},
     true,
     0},
    {"eight alternating kinds: later analysers on the lowest free port",
     "[Analysers]\nCount=8\nKind_1=1\nKind_2=2\nKind_3=1\nKind_4=2\nKind_5=1\nKind_6=2\nKind_7=1\nKind_8=2\n"
     "[Com_Port]\nNumber_Port_1=1\nNumber_Port_2=3\n",
     {{"TORVEL_PORT_4", "/tmp/a4"}},
     {"1:1::", "2:3::", "1:2::", "2:4:/tmp/a4:", "1:5::", "2:6::", "1:7::", "2:8::"},
     false,
     0},
    {"ports named for every analyser, kinds missing alternate silently",
     "[Analysers]\nCount=3\n[Com_Port]\nNumber_Port_1=1\nNumber_Port_2=2\nNumber_Port_3=3\n",
     {{"TORVEL_PORT_3", "/tmp/a3"}},
     {"1:1::", "2:2::", "1:3:/tmp/a3:"},
     false,
     0},
    {"Wi-Fi addresses of kind-1 analysers",
     "[Analysers]\nCount=3\nKind_3=1\nAddress_1=127.0.0.1:5000\nAddress_3=[::1]:6000\n",
     {},
     {"1:1::127.0.0.1:5000", "2:2::", "1:3::::1:6000"},
     false,
     0},
    {"Count=0 is the two-analyser program",
     "[Analysers]\nCount=0\nKind_1=2\n",
     {},
     {"1:1::", "2:2::"},
     true,
     1},
    {"Count=9 is the two-analyser program", "[Analysers]\nCount=9\n", {}, {"1:1::", "2:2::"}, true, 1},
    {"Count that is no number", "[Analysers]\nCount=восемь\n", {}, {"1:1::", "2:2::"}, true, 1},
    {"Kind_3=7 falls back to kind 1, Kind_2=x to kind 2",
     "[Analysers]\nCount=3\nKind_1=2\nKind_2=x\nKind_3=7\n",
     {},
     {"2:1::", "2:2::", "1:3::"},
     false,
     2},
    {"bad port numbers fall back; a shared one is kept with a notice",
     "[Analysers]\nCount=4\n[Com_Port]\nNumber_Port_1=1\nNumber_Port_2=12\nNumber_Port_3=0\nNumber_Port_4="
     "1\n",
     {},
     {"1:1::", "2:2::", "1:3::", "2:1::"},
     false,
     3},
    {"bad addresses leave the analyser on serial",
     "[Analysers]\nCount=3\nAddress_1=no-port\nAddress_2=127.0.0.1:5000\nAddress_3=h:70000\n",
     {},
     {"1:1::", "2:2::", "1:3::"},
     false,
     3},
};

class AnalyserRosterTable : public ::testing::TestWithParam<RosterCase> {};

TEST_P(AnalyserRosterTable, ReadsAnalysersPortsAndKinds) {
    const RosterCase& c = GetParam();
    const auto file = c.conf != nullptr ? std::optional(IniFile::parse(c.conf)) : std::nullopt;
    const Environment env = [&c](std::string_view name) -> std::optional<std::string> {
        const auto it = c.env.find(std::string(name));
        return it != c.env.end() ? std::optional(it->second) : std::nullopt;
    };
    std::vector<std::string> notices;
    const auto roster = readAnalyserRoster(file ? &*file : nullptr, WifiSettings{}, env, &notices);
    std::vector<std::string> got;
    for (std::size_t i = 0; i < roster.analysers.size(); ++i) {
        EXPECT_EQ(roster.analysers[i].number, static_cast<int>(i) + 1);
        got.push_back(describe(roster.analysers[i]));
    }
    EXPECT_EQ(got, c.analysers);
    EXPECT_EQ(roster.chosenAtRunTime, c.chosenAtRunTime);
    EXPECT_EQ(notices.size(), c.notices) << (notices.empty() ? "" : notices.front());
}

INSTANTIATE_TEST_SUITE_P(Cases, AnalyserRosterTable, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return "case" + std::to_string(param.index); });

TEST(AnalyserRoster, AnalyserOneKeepsTheWifiBoxAddressWhileOnSerial) {
    WifiSettings wifi;
    wifi.address = "10.1.1.1";
    wifi.port = "10002";
    const auto roster = readAnalyserRoster(nullptr, wifi, {}, nullptr);
    EXPECT_FALSE(roster.analysers[0].port.wifi);
    EXPECT_EQ(roster.analysers[0].port.host, "10.1.1.1");
    EXPECT_EQ(roster.analysers[0].port.tcpPort, "10002");
    EXPECT_TRUE(roster.analysers[1].port.host.empty());
}

TEST(AnalyserRoster, PensComeFromEachAnalysersChartSection) {
    const auto file = IniFile::parse(
        "[Analysers]\nCount=4\n[Chart_1]\nSeries1_Pen_Width=2\n"
        "[Chart_3]\nSeries1_Pen_Width=5\nSeries1_Pen_Color=65280\nSeries1_Pen_Style=2\nColor_DotSeries1=255\n"
        "[Chart_4]\nSeries1_Pen_Style=9\n");
    std::vector<std::string> notices;
    const auto roster = readAnalyserRoster(&file, {}, {}, &notices);
    ASSERT_EQ(roster.analysers.size(), 4u);
    EXPECT_EQ(roster.analysers[0].pens, (AnalyserPens{2, 255, 1, 16711680}));
    EXPECT_EQ(roster.analysers[1].pens, (AnalyserPens{3, 0xA00000, 1, 33023}));
    EXPECT_EQ(roster.analysers[2].pens, (AnalyserPens{5, 65280, 2, 255}));
    EXPECT_EQ(roster.analysers[3].pens.style, 1);  // 9 is no style: the default, with a notice
    EXPECT_EQ(notices.size(), 1u);
    EXPECT_NE(roster.analysers[2].pens.colour, roster.analysers[3].pens.colour);
}

TEST(AnalyserRoster, WrittenRosterReadsBack) {
    IniFile file = IniFile::parse("[Analysers]\nCount=2\nKind_5=1\n[Other]\nKey=1\n");
    writeAnalyserRoster(file, {1, 2, 2, 1, 2});
    const auto roster = readAnalyserRoster(&file, {}, {}, nullptr);
    std::vector<int> kinds;
    for (const auto& e : roster.analysers) {
        kinds.push_back(e.kind);
    }
    EXPECT_EQ(kinds, (std::vector<int>{1, 2, 2, 1, 2}));
    EXPECT_FALSE(roster.chosenAtRunTime);
    EXPECT_EQ(file.value("Other", "Key"), "1");
}

TEST(AnalyserRoster, HostPortTakesWhatALinkCanConnectTo) {
    const std::pair<const char*, const char*> cases[] = {
        {"127.0.0.1:5000", "127.0.0.1|5000"},
        {"[::1]:1", "::1|1"},
        {"analyser-3.lab:65535", "analyser-3.lab|65535"},
        {"host:0", ""},
        {"host:65536", ""},
        {":5000", ""},
        {"host:", ""},
        {"host:50a", ""},
        {"ho st:50", ""},
        {"no-port", ""},
        {"host:+50", ""},
    };
    for (const auto& [text, expected] : cases) {
        const auto parsed = parseHostPort(text);
        EXPECT_EQ(parsed ? parsed->first + "|" + parsed->second : std::string(), expected) << text;
    }
}

}  // namespace
}  // namespace torvel
