// The session's services and analyser names as the window's code names them.
#pragma once

#include "session/access.h"
#include "session/analyser_kind.h"
#include "session/password_store.h"
#include "session/settings_files.h"

namespace torvel::session {
class LinkHub;
}

namespace torvel::app {

// The services of the session that the window shares with the command line.
using session::Access;
using session::Analyser;
using session::AnalyserKind;
using session::analyserKind;
using session::analysersOf;
using session::defaultAnalysers;
using session::kindOne;
using session::kindTwo;
using session::kMaxAnalysers;
using session::LinkHub;
using session::PasswordStore;
using session::portNumberOf;
using session::SettingsFiles;
using session::zakFrequency;
using session::zakLevel;
namespace access_texts = session::access_texts;

}  // namespace torvel::app
