// What the study runs and calibrations are given: the services and the state the
// program shares, without the window (its commands and dialogs stay on its side).
#pragma once

#include <array>
#include <cstddef>

#include "session/analyser_kind.h"
#include "session/prompts.h"
#include "session/settings_files.h"
#include "session/shared_state.h"

namespace torvel::db {
class Database;
}

namespace torvel::session {

class Calibration;
class LinkHub;
class LisSender;
class StudyRunSet;

struct SessionContext {
    SettingsFiles& settings;
    Prompts& prompts;
    db::Database* database;  // nothing when it could not be opened
    LinkHub& links;
    Mode& mode;
    CurrentPatient& patient;
    CurrentStudy& study;
    ShownStudies& shown;
    WindowState& window;
    // The study runs of the analysers; nothing without a database.
    StudyRunSet* runs = nullptr;
    // The link to the laboratory information system; nothing without a database.
    LisSender* lis = nullptr;
    // The device test and calibration of analyser n at n - 1.
    std::array<Calibration*, kMaxAnalysers> calibrations{};

    [[nodiscard]] Calibration* calibrationOf(int n) const {
        return n >= 1 && n <= kMaxAnalysers ? calibrations[static_cast<std::size_t>(n - 1)] : nullptr;
    }
};

}  // namespace torvel::session
