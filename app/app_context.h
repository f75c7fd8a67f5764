// What a page is given: the services and the shared state of the program.
#pragma once

#include <QAction>

#include <array>
#include <functional>

#include "app/prompts.h"
#include "app/session_names.h"
#include "session/session_context.h"
#include "session/settings_files.h"

namespace torvel::app {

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
    // How many analysers the settings name ([Analysers] Count); 0: the user chooses one or two.
    int fixedAnalyserCount = 0;
    // The same services and state as the study runs and calibrations see them.
    SessionContext session{settings, prompts, database, links, mode, patient, study, shown, window};
    // The study runs of the analysers; nothing without a database.
    StudyRunSet*& runs = session.runs;
    // The device test and calibration of analyser n at n - 1.
    std::array<Calibration*, kMaxAnalysers>& calibrations = session.calibrations;

    [[nodiscard]] Calibration* calibrationOf(int n) const { return session.calibrationOf(n); }
    // The runs and calibrations are built on the window's context as on theirs.
    operator SessionContext&() { return session; }  // NOLINT(google-explicit-constructor)
};

}  // namespace torvel::app
