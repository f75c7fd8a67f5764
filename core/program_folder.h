// The program folder: settings files and the Data folder with the database.
//
// Rule: the --home option if given; else the TORVEL_HOME environment variable;
// else $XDG_DATA_HOME/torvel; else $HOME/.local/share/torvel.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace torvel {

struct ProgramFolder {
    std::filesystem::path root;

    [[nodiscard]] std::filesystem::path dataDir() const { return root / "Data"; }
    [[nodiscard]] std::filesystem::path databaseFile() const { return dataDir() / "Torvel_Base.db"; }
    [[nodiscard]] std::filesystem::path backupFile() const { return dataDir() / "Torvel_Base_backup.db"; }
    [[nodiscard]] std::filesystem::path confFile() const { return root / "Torvel_Conf.ini"; }
    // Torvel_Conf.ini and the other settings files the program writes.
    [[nodiscard]] std::vector<std::filesystem::path> settingsFiles() const {
        return {confFile(), root / "Torvel_Alias_Names.ini", root / "Zak.ini", root / "TCP_Conf.ini"};
    }
};

// The user's password file: $XDG_CONFIG_HOME/torvel/passwords, else ~/.config/torvel/passwords.
[[nodiscard]] std::filesystem::path defaultPasswordFile();

[[nodiscard]] ProgramFolder resolveProgramFolder(const std::optional<std::string>& homeOption);

}  // namespace torvel
