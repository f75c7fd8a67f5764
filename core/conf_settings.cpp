#include "core/conf_settings.h"

#include <algorithm>
#include <array>
#include <optional>

#include <stdexcept>
#include "core/indicator_settings.h"
#include "core/stored_pen.h"

namespace torvel {

namespace {

constexpr long long kBig = 1000000000LL;
constexpr long long kColour = 0xFFFFFF;

// The built-in colours of the 50 stored-study curves.
constexpr std::array<unsigned, 50> kCurveColours = {
    0x0000FF, 0xFF0000, 0xFF8000, 0x008040, 0x800080, 0x00FF00, 0xFF0080, 0xFF8000, 0x000000, 0x00FFFF,
    0xFF80FF, 0xFF00FF, 0xFF0080, 0x8000FF, 0x400080, 0x400040, 0x800080, 0x800040, 0x8080C0, 0xFF80C0,
    0x0080FF, 0x8080FF, 0x0080C0, 0x0000A0, 0x000040, 0x80FFFF, 0x004080, 0x00FFFF, 0x0000FF, 0x000080,
    0x00FF80, 0x008080, 0x00FF40, 0x008040, 0x004040, 0x80FF80, 0x00FF00, 0x008000, 0x80FF00, 0x004000,
    0xFFFF80, 0xFF8040, 0xFFFF00, 0xFF8000, 0x804000, 0xFF8080, 0xFF0000, 0x804040, 0x800000, 0x808000};

// Curves of analysers 3..8 in colours apart from analyser 1's red and analyser 2's dark blue.
constexpr std::array<unsigned, 6> kAnalyserColours = {0x008000, 0x800080, 0xFF8000,
                                                      0x008080, 0x804000, 0xFF00FF};

std::vector<ConfKey> buildTable() {
    std::vector<ConfKey> t;
    const auto add = [&](const std::string& section, const std::string& key, long long withFile,
                         long long withoutFile, bool read, bool write, long long min, long long max) {
        t.push_back({section, key, withFile, withoutFile, read, write, min, max});
    };
    const auto rw = [&](const std::string& section, const std::string& key, long long def, long long min,
                        long long max) { add(section, key, def, def, true, true, min, max); };
    const auto pen = [&](const std::string& section, const std::string& prefix, long long colour) {
        rw(section, prefix + "_Pen_Width", 1, 0, 100);
        rw(section, prefix + "_Pen_Color", colour, 0, kColour);
        rw(section, prefix + "_Pen_Style", 1, 1, 6);
    };
    add("Window", "WindowState", 0, 0, true, true, 0, 1);
    add("Window", "Height", 600, 704, true, true, 1, kBig);
    add("Window", "Width", 1024, 1126, true, true, 1, kBig);
    for (int n = 1; n <= 50; ++n) {
        const std::string s = "Series" + std::to_string(n);
        add("Chart", s + "_Pen_Width", 1, n == 1 ? 3 : 1, true, true, 0, 100);
        add("Chart", s + "_Pen_Color", 16711680,
            colourValueOfRgb(kCurveColours[static_cast<std::size_t>(n - 1)]), true, true, 0, kColour);
        add("Chart", s + "_Pen_Style", 1, 1, true, true, 1, 6);
    }
    const char* patientColumns[] = {"F",   "I",   "O",    "SEX", "DATAR", "AGE",
                                    "NIB", "ND1", "ND1T", "ND2", "ND2T",  "INF"};
    const long long patientWidths[] = {108, 105, 118, 40, 112, 48, 128, 116, 141, 88, 127, 95};
    for (std::size_t i = 0; i < std::size(patientColumns); ++i) {
        rw("DBGrid_Patients", std::string("Column_") + patientColumns[i] + "_Width", patientWidths[i], 0,
           kBig);
    }
    rw("DBGrid_Labdata", "Column_DATAI_Width", 112, 0, kBig);
    rw("DBGrid_Labdata", "Column_TIMEISSL_Width", 80, 0, kBig);
    rw("DBGrid_Labdata", "Column_KPT_Width", 185, 0, kBig);
    for (int k = 1; k <= 20; ++k) {
        const std::string d = (k < 10 ? "D0" : "D") + std::to_string(k);
        rw("DBGrid_Labdata", "Column_" + d + "_Width", k == 2 ? 80 : 64, 0, kBig);
    }
    add("Com_Port", "Number_Port_1", 1, 1, true, true, 1, 9);
    add("Com_Port", "Number_Port_2", 2, 3, true, true, 1, 9);
    rw("Time", "Time_Issl_1", 70, 1, 90);
    add("Time", "Time_Issl_2", 70, 70, false, true, 1, 90);  // the study time again; never read
    pen("Chart_1", "Series1", 255);
    rw("Chart_1", "Color_DotSeries1", 16711680, 0, kColour);
    add("Chart_1", "BottomAxis_Maximum", 60, 60, true, false, 1, 150);
    add("Chart_1", "LeftAxis_Maximum", 999, 999, true, false, 1, 1200);
    rw("Chart_1", "Label_Point", 1, 0, 1);
    add("Chart_2", "Color_DotSeries1", 33023, 33023, true, false, 0, kColour);
    rw("Chart_2", "Label_Point", 1, 0, 1);
    pen("Chart_Calibr", "LineSeriesC_1", 255);
    pen("Chart_Calibr", "LineSeriesC_3", 8388863);
    pen("Chart_Calibr2", "LineSeriesC_2", 8388736);
    add("Chart_Grafik_Issled", "BottomAxis_Minimum", 0, 0, true, true, -kBig, kBig);
    add("Chart_Grafik_Issled", "BottomAxis_Maximum", 60, 70, true, true, -kBig, kBig);
    add("Chart_Grafik_Issled", "LeftAxis_Minimum", 0, 0, true, true, -kBig, kBig);
    add("Chart_Grafik_Issled", "LeftAxis_Maximum", 999, 999, true, true, -kBig, kBig);
    add("Chart_Grafik_Issled", "Label_Point", 1, 1, true, false, 0, 1);
    // The width of the information grid beside the chart on "Графики"; 0: room for three studies.
    rw("Chart_Grafik_Issled", "Grid_Width", 0, 0, kBig);
    add("Chart_Three_Issl", "Label_Point", 1, 0, true, true, 0, 1);
    rw("Test", "Time_Test", 10, 1, 60);
    rw("Test", "Liquid_Type", 0, 0, 1);
    rw("Elektric_1", "Level_Zero_1", 20, 0, 999);
    // The calculation keys take their ranges and initial values from the indicator settings.
    // Without a file-specific default the key reads as its initial value.
    const auto calc = [&](const std::string& section, const char* key, std::optional<long long> withFile) {
        for (const auto& k : kIndicatorSettingKeys) {
            if (k.key == key) {
                const long long initial = IndicatorSettings{}.*(k.member);
                add(section, key, withFile.value_or(initial), initial, true, true, k.min, k.max);
            }
        }
    };
    calc("Calc_Param", "Level_Tg", 30);
    const std::array<long long, 3> alias = {336, 86, 121};
    for (std::size_t i = 0; i < alias.size(); ++i) {
        rw("StringGrid_Alias_Name", "ColWidths_" + std::to_string(i + 1), alias[i], 0, kBig);
    }
    const std::array<long long, 5> norm = {250, 40, 52, 52, 52};
    for (std::size_t i = 0; i < norm.size(); ++i) {
        rw("StringGrid_Norm", "ColWidths_" + std::to_string(i + 1), norm[i], 0, kBig);
    }
    const std::array<long long, 4> live = {212, 40, 66, 55};
    for (const char* grid :
         {"StringGrid_Running_Pokaz_1", "StringGrid_Running_Pokaz_2", "StringGrid_Running_Pokaz_3"}) {
        const bool written = std::string(grid) != "StringGrid_Running_Pokaz_2";
        for (std::size_t i = 0; i < live.size(); ++i) {
            add(grid, "ColWidths_" + std::to_string(i + 1), live[i], live[i], true, written, 0, kBig);
        }
    }
    add("New_Issl", "Smooth_1", 0, 1, true, true, 0, 1);
    rw("New_Issl", "Smooth_Level_1", 10, 1, 99);
    rw("New_Issl", "Initial_level_1", 200, 1, 999);
    rw("New_Issl", "Set_Initial_level_1", 0, 0, 1);
    rw("New_Issl", "Initial_level_2", 200, 1, 999);
    rw("New_Issl", "Set_Initial_level_2", 0, 0, 1);
    for (const char* key :
         {"Level_A5", "Level_T5", "Calc_MA", "Calc_A1", "Calc_T1", "Calc_A1_Min", "Calc_A2"}) {
        calc("Algoritm", key, std::nullopt);
    }
    rw("Norm", "Age_Group", 0, 0, 9);
    rw("Norm", "Sex", 0, 0, 1);
    rw("Norm", "Schow_Norm_1", 0, 0, 1);
    for (int n = kFirstOwnKeysAnalyser; n <= kLastOwnKeysAnalyser; ++n) {
        const std::string digit = std::to_string(n);
        const std::string chart = "Chart_" + digit;
        const auto own = [&](const std::string& section, const std::string& key, long long def, bool write,
                             long long min, long long max) {
            add(section, key, def, def, true, write, min, max);
            t.back().analyser = n;
        };
        own(chart, "Series1_Pen_Width", 3, true, 0, 100);
        own(chart, "Series1_Pen_Color", analyserCurveColour(n), true, 0, kColour);
        own(chart, "Series1_Pen_Style", 1, true, 1, 6);
        own(chart, "Color_DotSeries1", 16711680, true, 0, kColour);
        own(chart, "BottomAxis_Maximum", 60, false, 1, 150);
        own(chart, "LeftAxis_Maximum", 999, false, 1, 1200);
        own(chart, "Label_Point", 1, true, 0, 1);
        own("New_Issl", "Initial_level_" + digit, 200, true, 1, 999);
        own("New_Issl", "Set_Initial_level_" + digit, 0, true, 0, 1);
    }
    return t;
}

}  // namespace

long long analyserCurveColour(int number) {
    const auto i = static_cast<std::size_t>(std::max(number - kFirstOwnKeysAnalyser, 0));
    return colourValueOfRgb(kAnalyserColours[i % kAnalyserColours.size()]);
}

const std::vector<ConfKey>& confKeys() {
    static const std::vector<ConfKey> table = buildTable();
    return table;
}

ConfSettings::ConfSettings() {
    for (const auto& k : confKeys()) {
        values_[{k.section, k.key}] = k.withoutFile;
    }
}

const ConfKey& confKey(const std::string& section, const std::string& key) {
    for (const auto& k : confKeys()) {
        if (k.section == section && k.key == key) {
            return k;
        }
    }
    throw std::out_of_range("no such settings key: " + section + "/" + key);
}

long long readConfValue(const IniFile& file, const ConfKey& k, std::vector<std::string>* notices) {
    if (!file.value(k.section, k.key)) {
        return k.withFile;
    }
    bool malformed = false;
    const int parsed = file.readInteger(k.section, k.key, static_cast<int>(k.withFile), &malformed);
    if (!malformed && parsed >= k.min && parsed <= k.max) {
        return parsed;
    }
    if (notices != nullptr) {
        notices->push_back("Неверное значение " + k.section + "/" + k.key + ", принято " +
                           std::to_string(k.withFile));
    }
    return k.withFile;
}

void ConfSettings::read(const IniFile& file, std::vector<std::string>* notices) {
    for (const auto& k : confKeys()) {
        if (k.read) {
            values_[{k.section, k.key}] = readConfValue(file, k, notices);
        }
    }
    // The second study-time key is the first one again.
    values_[{"Time", "Time_Issl_2"}] = values_[{"Time", "Time_Issl_1"}];
}

void ConfSettings::write(IniFile& file) const {
    for (const auto& k : confKeys()) {
        if (k.write && k.analyser <= analyserCount_) {
            file.setInteger(k.section, k.key, values_.at({k.section, k.key}));
        }
    }
}

long long ConfSettings::value(const std::string& section, const std::string& key) const {
    const auto it = values_.find({section, key});
    if (it == values_.end()) {
        throw std::out_of_range("no such settings key: " + section + "/" + key);
    }
    return it->second;
}

void ConfSettings::set(const std::string& section, const std::string& key, long long v) {
    const auto it = values_.find({section, key});
    if (it == values_.end()) {
        throw std::out_of_range("no such settings key: " + section + "/" + key);
    }
    it->second = v;
    if (section == "Time" && key == "Time_Issl_1") {
        values_[{"Time", "Time_Issl_2"}] = v;
    }
}

}  // namespace torvel
