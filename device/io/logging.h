// The program's log: the torvel.* categories, off unless the rules switch them
// on, written to Log/torvel.log of the program folder (rotated at 1 MB, three
// files kept). The rules come from the --log option of the window and of
// torvel-cli, and from QT_LOGGING_RULES, which Qt reads as it always does.
#pragma once

#include <QString>

#include <optional>

#include "core/program_folder.h"

namespace torvel::device::io {

// The Qt filter rules of a --log option: items separated by commas, each
// "[torvel.]NAME[.LEVEL][=true|false]" with NAME one of link, db, run,
// calibration, lis or *, and LEVEL debug, info, warning or critical; "=true"
// may be left out. "link,db" turns on every message of torvel.link and
// torvel.db; "*,link.debug=false" everything but the frame trace. Nothing (with
// `error` set, in Russian) when an item is none of these.
[[nodiscard]] std::optional<QString> logRulesFromOption(const QString& option, QString& error);

// The log file of a program folder.
[[nodiscard]] std::filesystem::path logFileOf(const ProgramFolder& folder);

// Switches every torvel.* category off, then applies `rules` (QT_LOGGING_RULES
// still has the last word), and installs the message handler that appends each
// torvel.* message to the log file of `folder`; with `echo` it goes to standard
// error as well. Messages of other categories go where they went before. Called
// again, it replaces the file and the rules.
void startLogging(const ProgramFolder& folder, const QString& rules, bool echo);

}  // namespace torvel::device::io
