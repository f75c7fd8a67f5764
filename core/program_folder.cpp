#include "core/program_folder.h"

#include <cstdlib>

namespace torvel {

std::filesystem::path defaultPasswordFile() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && xdg[0] == '/') {
        return std::filesystem::path(xdg) / "torvel" / "passwords";
    }
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home != nullptr && home[0] != '\0' ? home : ".") / ".config" / "torvel" /
           "passwords";
}

ProgramFolder resolveProgramFolder(const std::optional<std::string>& homeOption) {
    if (homeOption && !homeOption->empty()) {
        return {*homeOption};
    }
    const auto env = [](const char* name) -> std::string {
        const char* v = std::getenv(name);
        return v != nullptr ? v : "";
    };
    if (const auto home = env("TORVEL_HOME"); !home.empty()) {
        return {home};
    }
    if (const auto xdg = env("XDG_DATA_HOME"); !xdg.empty()) {
        return {std::filesystem::path(xdg) / "torvel"};
    }
    const auto home = env("HOME");
    return {std::filesystem::path(home.empty() ? "." : home) / ".local" / "share" / "torvel"};
}

}  // namespace torvel
