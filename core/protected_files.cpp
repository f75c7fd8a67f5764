#include "core/protected_files.h"

#include <mutex>
#include <set>
#include <utility>

namespace torvel {

namespace fs = std::filesystem;

namespace {

struct Registry {
    std::mutex mutex;
    std::set<std::pair<fs::path, bool>> files;  // absolute file, with companions
};

Registry& registry() {
    static Registry r;
    return r;
}

constexpr const char* kCompanions[] = {"-wal", "-shm", "-journal"};

bool sameFile(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    if (fs::exists(a, ec) && fs::exists(b, ec) && fs::equivalent(a, b, ec)) {
        return true;
    }
    const fs::path ca = fs::weakly_canonical(a, ec);
    if (ec) {
        return false;
    }
    const fs::path cb = fs::weakly_canonical(b, ec);
    return !ec && ca == cb;
}

}  // namespace

void protectFile(const fs::path& file, bool companions) {
    if (file.empty()) {
        return;
    }
    std::error_code ec;
    fs::path absolute = fs::absolute(file, ec);
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    r.files.emplace(ec ? file : std::move(absolute), companions);
}

void protectProgramFolder(const ProgramFolder& folder) {
    protectFile(folder.databaseFile(), true);
    for (const auto& file : folder.settingsFiles()) {
        protectFile(file);
    }
}

bool isSameFileOrCompanion(const fs::path& file, const fs::path& target, bool companions) {
    if (sameFile(file, target)) {
        return true;
    }
    if (companions) {
        // A companion is named after the database as its link resolves.
        std::error_code ec;
        const fs::path canonical = fs::weakly_canonical(file, ec);
        const fs::path base = ec ? file : canonical;
        for (const char* suffix : kCompanions) {
            if (sameFile(fs::path(base.string() + suffix), target) ||
                sameFile(fs::path(file.string() + suffix), target)) {
                return true;
            }
        }
    }
    return false;
}

std::string protectedTargetProblem(const fs::path& target) {
    Registry& r = registry();
    std::set<std::pair<fs::path, bool>> files;
    {
        const std::lock_guard lock(r.mutex);
        files = r.files;
    }
    for (const auto& [file, companions] : files) {
        if (isSameFileOrCompanion(file, target, companions)) {
            return "Нельзя записать файл " + target.string() + " поверх рабочего файла программы " +
                   file.string() + (companions ? " (база данных или её служебный файл)" : "") +
                   ": запись отменена";
        }
    }
    return {};
}

}  // namespace torvel
