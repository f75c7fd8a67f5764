// The program's working files that no user-named output may replace: the live
// database with its write-ahead log, shared memory and journal, the settings
// files and the password file. Every write of a file the user named asks here.
#pragma once

#include <filesystem>
#include <string>

#include "core/program_folder.h"

namespace torvel {

// Adds a file to the protected ones for the rest of the process; with
// `companions` its "-wal", "-shm" and "-journal" files as well.
void protectFile(const std::filesystem::path& file, bool companions = false);
// The database file of the folder (with its companions) and its settings files.
void protectProgramFolder(const ProgramFolder& folder);

// Whether `target` is `file` (or, with `companions`, one of its companions)
// under any spelling: through symlinks, "..", another hard link.
[[nodiscard]] bool isSameFileOrCompanion(const std::filesystem::path& file,
                                         const std::filesystem::path& target, bool companions);

// Empty when `target` may be written; otherwise why not, in Russian.
[[nodiscard]] std::string protectedTargetProblem(const std::filesystem::path& target);

}  // namespace torvel
