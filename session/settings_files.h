// The settings files of the program folder: read at start-up, written at exit.
// Settings live here while the program runs; the pages bind their controls to them.
#pragma once

#include <QString>
#include <QStringList>

#include <filesystem>
#include <functional>
#include <optional>

#include <string>
#include <vector>

#include "core/analyser_roster.h"
#include "core/conf_settings.h"
#include "core/device_settings.h"
#include "core/lis_settings.h"
#include "core/names_table.h"
#include "core/program_folder.h"

namespace torvel::session {

class SettingsFiles {
  public:
    // The folder's database and settings files are ones no user-named output may replace.
    explicit SettingsFiles(ProgramFolder folder);

    struct StartupReport {
        std::string status;                // for status panel 6, the last message wins
        std::vector<std::string> notices;  // values that fell back to their defaults
    };
    // Start-up: the names table (reload), Torvel_Conf.ini, Zak.ini, TCP_Conf.ini;
    // then the names table is saved, so its file exists from the first start on.
    StartupReport load();

    // Exit: every written key of Torvel_Conf.ini (the rest of the file stays),
    // the names table, Zak.ini and TCP_Conf.ini. False with `error` when a file
    // could not be written.
    bool saveAll(QString* error = nullptr);
    bool saveNames(QString* error = nullptr);
    // "Отменить" of the names table: reload it from its file.
    std::string reloadNames();

    // Reading without writing anything back (the command line reads the settings so). A file that
    // cannot be read counts as missing; its problem goes to `unreadable`.
    using Unreadable = std::function<void(const std::string& problem)>;
    // Torvel_Conf.ini into `conf` (its defaults without the file).
    void readConf(const Unreadable& unreadable);
    // The names table (its built-in rows without the file).
    void readNames(const Unreadable& unreadable);
    // TCP_Conf.ini into `wifi` (its defaults without the file).
    void readWifiFile(const Unreadable& unreadable);
    // The analysers the workstation serves: [Analysers] of Torvel_Conf.ini and the Wi-Fi settings as
    // last read, with TORVEL_PORT_N of the process environment; values that fell back go to `notices`.
    [[nodiscard]] AnalyserRoster roster(std::vector<std::string>* notices) const;
    // Torvel_Conf.ini as last read; nothing when it was missing or could not be read.
    [[nodiscard]] const IniFile* confFile() const { return confFile_ ? &*confFile_ : nullptr; }

    [[nodiscard]] std::filesystem::path file(const char* name) const { return folder_.root / name; }
    [[nodiscard]] const ProgramFolder& folder() const { return folder_; }
    // Com_Port/Device_Port_<N> of Torvel_Conf.ini: the device file of port N, empty when not set.
    [[nodiscard]] std::string devicePort(int number) const;
    // A first start (no Torvel_Conf.ini was read): analyser 2's port becomes the first of the
    // `present` serial devices that is not analyser 1's; with none it keeps its initial number
    // ("Управление" says that its device is missing).
    void chooseSecondPort(const QStringList& present);

    ConfSettings conf;
    ZakSettings zak;
    WifiSettings wifi;
    NamesTable names;
    // [LIS] of Torvel_Conf.ini; written back only once it differs from the defaults or the file has it.
    LisSettings lis;

  private:
    bool saveIni(const char* name, const std::function<void(IniFile&)>& fill, QString* error);
    // The file's content; the problem of a file that cannot be read goes to `unreadable`.
    [[nodiscard]] std::optional<IniFile> readFile(const char* name, const Unreadable& unreadable) const;
    // The same, with the problem in the start-up report.
    std::optional<IniFile> readFile(const char* name, StartupReport* report) const;

    ProgramFolder folder_;
    std::optional<IniFile> confFile_;
};

}  // namespace torvel::session
