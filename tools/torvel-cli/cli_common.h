// Helpers shared by the commands that work on the program folder.
#pragma once

#include <QList>
#include <QSocketNotifier>
#include <QString>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli_args.h"
#include "core/indicators.h"
#include "core/ini_file.h"
#include "core/names_table.h"
#include "core/number_text.h"
#include "core/program_folder.h"
#include "db/database.h"
#include "session/settings_files.h"

namespace torvel::cli {

// Decimal separator of every number text the commands print.
inline constexpr char kSep = kDecimalSeparator;

// Takes --home from the arguments and applies the program-folder rule.
[[nodiscard]] ProgramFolder takeProgramFolder(ArgList& args);

// Torvel_Conf.ini of the program folder, read as the window reads it (its defaults when there is
// none); the command line writes no settings file back. One that cannot be read is named on standard
// error and treated as missing.
[[nodiscard]] session::SettingsFiles readConfSettings(const ProgramFolder& folder);

// The analysers of the program folder's settings, read as the window reads them.
[[nodiscard]] AnalyserRoster readRoster(const ProgramFolder& folder, std::vector<std::string>* notices);

// The names table of the program folder (its defaults when there is none), the same way.
[[nodiscard]] NamesTable readNamesTable(const ProgramFolder& folder);

// The numbers of --study options; nothing, with the reason on standard error, when one is not a
// whole positive number.
[[nodiscard]] std::optional<QList<qint64>> parseStudyIds(const std::vector<std::string>& texts);

// The --db option every command takes (taken once, before the command's own arguments).
void setDatabaseOption(std::optional<std::string> url);
// The database of the program folder: --db, else $TORVEL_DB, else [Database] Url of
// Torvel_Conf.ini, else the folder's SQLite file. Throws DbError for an unusable address.
[[nodiscard]] db::DatabaseAddress programDatabaseAddress(const ProgramFolder& folder);
// Opens (creating and seeding on first use) that database, and completes the rows an earlier
// outage left short from the curves kept in the folder's Data/.
[[nodiscard]] std::unique_ptr<db::Database> openProgramDatabase(const ProgramFolder& folder);
void completeKeptCurves(const db::Database& database, const ProgramFolder& folder);

// The twenty indicators as a table: field, designation, live and stored texts.
void printIndicatorTable(const IndicatorFields& fields);

// Prints a message for the terminal: the carriage returns of message boxes become line ends.
void printMessage(std::ostream& out, const QString& message);

// A progress bar on standard error while it is a terminal; silent otherwise.
class ProgressBar {
  public:
    explicit ProgressBar(std::string title);
    ~ProgressBar();
    void update(long long done, long long total);

  private:
    std::string title_;
    bool tty_;
    int lastPercent_ = -1;
};

// While it lives, Ctrl-C and SIGTERM no longer end the process: they call
// `onInterrupt` from the event loop (also while it only waits), so that the
// command can stop its work cleanly.
class InterruptHandler {
  public:
    explicit InterruptHandler(std::function<void()> onInterrupt);
    ~InterruptHandler();
    InterruptHandler(const InterruptHandler&) = delete;
    InterruptHandler& operator=(const InterruptHandler&) = delete;

  private:
    std::function<void()> onInterrupt_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

// Checks that nothing but the expected positionals is left; prints the problem.
[[nodiscard]] bool onlyPositionals(const ArgList& args, std::size_t count, const char* usage,
                                   std::vector<std::string>& out);

}  // namespace torvel::cli
