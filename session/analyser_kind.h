// The two kinds of analyser the program drives, as configuration: everything in
// which a kind-1 and a kind-2 analyser differ (polling, links, texts, settings
// keys, commands, pens) is a value here, so the code that drives an analyser
// asks its kind instead of its number. An analyser is its number, kind and port.
#pragma once

#include <QString>
#include <cstdint>

#include <string>
#include <vector>

#include "acquisition/acquisition_run.h"
#include "core/analyser_roster.h"
#include "core/device_settings.h"
#include "device/device_test.h"
#include "device/setup_machine.h"

namespace torvel {
class ConfSettings;
}

namespace torvel::session {

// How many analysers the program may drive at most.
inline constexpr int kMaxAnalysers = 8;

struct AnalyserKind {
    int id;  // 1 or 2: the kind's settings digit ("Chart_1", "Initial_level_2")

    // The acquisition and set-up presets of the kind (polling tick, read-back, display texts).
    acquisition::RunConfig (*acquisitionPreset)();
    device::SetupConfig (*setupPreset)();
    device::GuidanceConfig guidance;
    int linkModel;  // device::SerialLink's open and close sequences (1 or 2)
    bool wifi;      // may also be driven over the Wi-Fi link
    // Shows texts on its own display during the set-up ("LCD1=...") and takes "T=" for its thermostat.
    bool displayTexts;
    bool thermostat;

    // Live page.
    const char* deviceName;            // in the "not found" warning
    const char* chartSection;          // the settings section of its live chart ("Chart_1")
    bool curvePenStored;               // the curve pen kept in the settings; else only while the program runs
    std::uint32_t sessionCurveColour;  // the curve pen while it is not stored
    bool darkPointLabels;              // its point labels in dark blue (else the chart's default)
    bool chartAxesFromSettings;        // the idle chart's axes from the settings; else 0..60 by 0..1000
    bool readout;                      // the chart shows the value under the cursor
    bool normCurve;                    // the patient's norm curve behind the live one, with its switch
    bool compactGrid;                  // the grid of the main indices beside the full one
    bool menuCommands;                 // the study and test commands of the window's menus drive it
    bool fileCommands;                 // worksheet commands: open a curve, save the chart
    const char* runningGridName;       // object name of its live grid
    bool combinedGridClearsWithCurve;  // its column of the combined chart's grid empties with the curve

    // Calibration page and device test.
    int ZakSettings::*frequencyField;
    int ZakSettings::*levelField;
    const char* calibrationSuffix;  // "" or "_2" on the page's object names
    int firstMeter;                 // the number of its first meter's object name
    const char* testStartCaption;   // the manual test's start button
    const char* calibrationChart;   // the settings section of the test chart's pen
    const char* calibrationPenKey;
    bool liquidChoice;            // water or glycerol; else water only
    bool passportFrequency;       // the passport's resonance frequency under the fields
    bool manualWhenTwoAnalysers;  // its calibration page turns to manual mode when two analysers are on
    bool calibrationCaption;      // a calibration start names the window caption

    // One of two object names (or texts) by the kind: the first for kind 1.
    [[nodiscard]] const char* pick(const char* kind1, const char* kind2) const {
        return id == 1 ? kind1 : kind2;
    }
};

[[nodiscard]] const AnalyserKind& kindOne();
[[nodiscard]] const AnalyserKind& kindTwo();
// The kind of this settings digit (1 or 2); anything else is kind 1.
[[nodiscard]] const AnalyserKind& analyserKind(int id);

struct Analyser {
    int number = 1;  // 1..kMaxAnalysers: the digit of its pages, buttons and port setting
    const AnalyserKind* kind = nullptr;
    // Analysers 3..8 keep their settings under their own number (chart section, initial level,
    // Zak.ini values) and their port number as the roster gave it; analysers 1 and 2 keep their
    // kind's keys and the port of the "Управление" page.
    bool ownKeys = false;
    int port = 0;
    // The window's study, test and worksheet commands drive it (where its kind has them).
    bool windowCommands = true;

    [[nodiscard]] const AnalyserKind& type() const { return *kind; }
    // The settings section of its live chart ("Chart_1", "Chart_2", "Chart_K").
    [[nodiscard]] std::string chartSection() const;
    // The digit of its "Initial_level_<digit>" keys.
    [[nodiscard]] int settingsDigit() const { return ownKeys ? number : kind->id; }
    // Whether the window's menu commands drive it, and the worksheet file commands.
    [[nodiscard]] bool menuCommands() const { return windowCommands && kind->menuCommands; }
    [[nodiscard]] bool fileCommands() const { return windowCommands && kind->fileCommands; }
    // "Number_Port_<number>" in [Com_Port].
    [[nodiscard]] std::string portKey() const { return "Number_Port_" + std::to_string(number); }
    // The acquisition's configuration: the kind's preset, in this analyser's slot.
    [[nodiscard]] acquisition::RunConfig runConfig() const;
};

// The analysers of the default settings: 1 of kind 1, 2 of kind 2.
[[nodiscard]] std::vector<Analyser> defaultAnalysers();
// The analysers of a roster. Analysers 3..8 keep their own settings keys; the window's commands
// drive analyser 1 and, when of the other kind, analyser 2.
[[nodiscard]] std::vector<Analyser> analysersOf(const AnalyserRoster& roster);
// The port number the settings give an analyser.
[[nodiscard]] int portNumberOf(const ConfSettings& conf, const Analyser& analyser);
// Its calibration values (R and frequency) in Zak.ini's settings.
[[nodiscard]] int& zakLevel(ZakSettings& zak, const Analyser& analyser);
[[nodiscard]] int& zakFrequency(ZakSettings& zak, const Analyser& analyser);

}  // namespace torvel::session
