// What a page is given: the services and the shared state of the program.
#pragma once

#include <QAction>

#include <array>
#include <functional>

#include "app/app_state.h"
#include "app/prompts.h"
#include "session/settings_files.h"

namespace torvel::db {
class Database;
}

namespace torvel::session {
class LinkHub;
}

namespace torvel::app {

// The services of the session that the window shares with the command line.
using session::Access;
using session::LinkHub;
using session::PasswordStore;
using session::SettingsFiles;
namespace access_texts = session::access_texts;

class Calibration;
class StudyRuns;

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
    // The study runs of both analysers; nothing without a database.
    StudyRuns* runs = nullptr;
    // The device test and calibration of analysers 1 and 2.
    std::array<Calibration*, 2> calibrations{};
};

}  // namespace torvel::app
