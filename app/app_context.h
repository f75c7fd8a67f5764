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

// The session's services and state, as the study runs and calibrations see them, plus what only pages use.
struct AppContext : SessionContext {
    AppContext(SettingsFiles& settings_, Prompts& prompts_, db::Database* database_, LinkHub& links_,
               Mode& mode_, CurrentPatient& patient_, CurrentStudy& study_, ShownStudies& shown_,
               WindowState& window_, std::function<QAction*(const char* name)> action_ = {})
        : SessionContext{settings_, prompts_, database_, links_, mode_, patient_, study_, shown_, window_},
          prompts(prompts_),
          action(std::move(action_)) {}
    AppContext(const AppContext&) = delete;
    AppContext& operator=(const AppContext&) = delete;

    // The window's prompts: the session's questions and the dialogs that need a parent widget.
    Prompts& prompts;
    // The window's command of this name (menus and tool bar); the page that owns it connects and enables it.
    std::function<QAction*(const char* name)> action;
    // How many analysers the settings name ([Analysers] Count); 0: the user chooses one or two.
    int fixedAnalyserCount = 0;
};

}  // namespace torvel::app
