// The session's services and analyser names as the window's code names them.
#pragma once

#include "session/access.h"
#include "session/analyser_kind.h"
#include "session/password_store.h"
#include "session/settings_files.h"
#include "session/shared_state.h"

namespace torvel::session {
class Calibration;
class LinkHub;
class LisSender;
class StudyRun;
class StudyRunSet;
struct CalibrationLinks;
struct NormTexts;
struct RunHooks;
struct RunLinks;
struct SessionContext;
struct StudyHeader;
}  // namespace torvel::session

namespace torvel::app {

// The services of the session that the window shares with the command line.
using session::Access;
using session::Analyser;
using session::AnalyserKind;
using session::analyserKind;
using session::analysersOf;
using session::Calibration;
using session::CalibrationLinks;
using session::CurrentPatient;
using session::CurrentStudy;
using session::decimalSeparator;
using session::defaultAnalysers;
using session::kindOne;
using session::kindTwo;
using session::kMaxAnalysers;
using session::LinkHub;
using session::LisSender;
using session::Mode;
using session::NormTexts;
using session::PasswordStore;
using session::portNumberOf;
using session::RunHooks;
using session::RunLinks;
using session::SessionContext;
using session::SettingsFiles;
using session::ShownStudies;
using session::StudyHeader;
using session::StudyRun;
using session::StudyRunSet;
using session::WindowState;
using session::zakFrequency;
using session::zakLevel;
namespace access_texts = session::access_texts;

}  // namespace torvel::app
