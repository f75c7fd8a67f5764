// What a page is given: the services and the shared state of the program.
#pragma once

#include <QAction>

#include <array>
#include <functional>

#include "app/app_state.h"
#include "app/prompts.h"
#include "app/session_names.h"
#include "session/settings_files.h"

namespace torvel::db {
class Database;
}

namespace torvel::app {

class Calibration;
class StudyRunSet;

struct AppContext {
    SettingsFiles& settings;
    Prompts& prompts;
    db::Database* database;  // nothing when it could not be opened: pages that need it say so
    LinkHub& links;
    Mode& mode;
    CurrentPatient& patient;
    CurrentStudy& study;
    ShownStudies& shown;
    WindowState& window;
    // The window's command of this name (menus and tool bar); the page that owns it connects and enables it.
    std::function<QAction*(const char* name)> action;
    // The study runs of the analysers; nothing without a database.
    StudyRunSet* runs = nullptr;
    // How many analysers the settings name ([Analysers] Count); 0: the user chooses one or two.
    int fixedAnalyserCount = 0;
    // The device test and calibration of analyser n at n - 1.
    std::array<Calibration*, kMaxAnalysers> calibrations{};

    [[nodiscard]] Calibration* calibrationOf(int n) const {
        return n >= 1 && n <= kMaxAnalysers ? calibrations[static_cast<std::size_t>(n - 1)] : nullptr;
    }
};

}  // namespace torvel::app
