#include "session/analyser_kind.h"

#include "core/conf_settings.h"

namespace torvel::session {

namespace {

const AnalyserKind kKindOne{
    .id = 1,
    .acquisitionPreset = &acquisition::RunConfig::analyser1,
    .setupPreset = &device::SetupConfig::serial1,
    .guidance = {.lostReadingMeter = 0, .glycerolCheck = true},
    .linkModel = 1,
    .wifi = true,
    .displayTexts = true,
    .thermostat = true,
    .deviceName = "ОРБИТ",
    .chartSection = "Chart_1",
    .curvePenStored = true,
    .sessionCurveColour = 0xFF0000A0u,
    .darkPointLabels = false,
    .chartAxesFromSettings = true,
    .readout = true,
    .normCurve = true,
    .compactGrid = true,
    .menuCommands = true,
    .fileCommands = true,
    .runningGridName = "StringGrid_Running_Pokaz_1",
    .combinedGridClearsWithCurve = false,
    .frequencyField = &ZakSettings::EdF,
    .levelField = &ZakSettings::EdR,
    .calibrationSuffix = "",
    .firstMeter = 1,
    .testStartCaption = "Начать тест прибора",
    .calibrationChart = "Chart_Calibr",
    .calibrationPenKey = "LineSeriesC_1",
    .liquidChoice = true,
    .passportFrequency = true,
    .manualWhenTwoAnalysers = false,
    .calibrationCaption = true,
};

const AnalyserKind kKindTwo{
    .id = 2,
    .acquisitionPreset = &acquisition::RunConfig::analyser2,
    .setupPreset = &device::SetupConfig::serial2,
    .guidance = {.lostReadingMeter = 1, .glycerolCheck = false},
    .linkModel = 2,
    .wifi = false,
    .displayTexts = false,
    .thermostat = false,
    .deviceName = "ЛИРА-7",
    .chartSection = "Chart_2",
    .curvePenStored = false,
    .sessionCurveColour = 0xFF0000A0u,
    .darkPointLabels = true,
    .chartAxesFromSettings = false,
    .readout = false,
    .normCurve = false,
    .compactGrid = false,
    .menuCommands = false,
    .fileCommands = false,
    .runningGridName = "StringGrid_Running_Pokaz_3",
    .combinedGridClearsWithCurve = true,
    .frequencyField = &ZakSettings::EdF_2,
    .levelField = &ZakSettings::EdR_2,
    .calibrationSuffix = "_2",
    .firstMeter = 4,
    .testStartCaption = "Начать настройку",
    .calibrationChart = "Chart_Calibr2",
    .calibrationPenKey = "LineSeriesC_2",
    .liquidChoice = false,
    .passportFrequency = false,
    .manualWhenTwoAnalysers = true,
    .calibrationCaption = false,
};

}  // namespace

const AnalyserKind& kindOne() {
    return kKindOne;
}

const AnalyserKind& kindTwo() {
    return kKindTwo;
}

const AnalyserKind& analyserKind(int id) {
    return id == kKindTwo.id ? kKindTwo : kKindOne;
}

acquisition::RunConfig Analyser::runConfig() const {
    acquisition::RunConfig config = kind->acquisitionPreset();
    config.nom = number;
    return config;
}

std::vector<Analyser> defaultAnalysers() {
    return {{1, &kindOne()}, {2, &kindTwo()}};
}

std::string Analyser::chartSection() const {
    return ownKeys ? "Chart_" + std::to_string(number) : std::string(kind->chartSection);
}

std::vector<Analyser> analysersOf(const AnalyserRoster& roster) {
    std::vector<Analyser> out;
    for (const RosterEntry& e : roster.analysers) {
        Analyser a{e.number, &analyserKind(e.kind)};
        a.ownKeys = e.number >= kFirstOwnKeysAnalyser;
        a.port = e.port.number;
        // One analyser per kind takes the window's commands, as in the two-analyser program.
        a.windowCommands = !a.ownKeys && (out.empty() || out.front().kind != a.kind);
        out.push_back(a);
    }
    return out;
}

int portNumberOf(const ConfSettings& conf, const Analyser& analyser) {
    return analyser.ownKeys ? analyser.port : static_cast<int>(conf.value("Com_Port", analyser.portKey()));
}

namespace {

ZakSettings::Own& ownZak(ZakSettings& zak, const Analyser& analyser) {
    const auto found = zak.own.find(analyser.number);
    if (found != zak.own.end()) {
        return found->second;
    }
    // A first calibration starts from the kind's initial values.
    const ZakSettings initial;
    return zak.own[analyser.number] = {initial.*(analyser.kind->levelField),
                                       initial.*(analyser.kind->frequencyField)};
}

}  // namespace

int& zakLevel(ZakSettings& zak, const Analyser& analyser) {
    return analyser.ownKeys ? ownZak(zak, analyser).R : zak.*(analyser.kind->levelField);
}

int& zakFrequency(ZakSettings& zak, const Analyser& analyser) {
    return analyser.ownKeys ? ownZak(zak, analyser).F : zak.*(analyser.kind->frequencyField);
}

}  // namespace torvel::session
