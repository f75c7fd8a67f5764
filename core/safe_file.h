// Reading and writing the user's files safely: size limits on what is read,
// and writes that leave either the old file or the whole new one.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace torvel {

struct FileRead {
    enum class Status { Ok, Missing, NotAFile, TooLarge, Failed };
    Status status = Status::Failed;
    std::string bytes;  // with Ok
    std::string error;  // otherwise: what is wrong, in Russian, naming the file
    [[nodiscard]] bool ok() const { return status == Status::Ok; }
};

enum class FileKinds {
    RegularOnly,    // settings and password files
    AnyButFolders,  // data a user may also pipe in (a FIFO, /dev/stdin): read up to the limit
};

// Reads at most `maxBytes`; more than that is TooLarge (nothing is kept).
[[nodiscard]] FileRead readFileLimited(const std::filesystem::path& file, std::size_t maxBytes,
                                       FileKinds kinds = FileKinds::RegularOnly);

struct AtomicWrite {
    // The mode of a file that does not exist yet; an existing file keeps its own.
    std::optional<std::filesystem::perms> newFileMode;
    // The mode the file gets whatever it had (for files that must stay private).
    std::optional<std::filesystem::perms> forcedMode;
    // A symlink is written through to its target; false refuses to write through one.
    bool followSymlink = true;
    // The program's own file (settings, passwords): it may be one of the protected
    // files, and its mode is the program's business. Every file a user names is not.
    bool programFile = false;
};

// Writes `bytes` to a temporary file beside the real file, syncs it and renames
// it over the file, so that a crash leaves the old file or the whole new one.
// A user-named file is refused when it is one of the program's working files
// (core/protected_files.h) or exists read-only. Returns an empty string, or what
// went wrong (in Russian).
[[nodiscard]] std::string writeFileAtomically(const std::filesystem::path& file, std::string_view bytes,
                                              const AtomicWrite& how = {});

// A new, empty file of a name of its own in `folder` (named after `like`), for a
// whole file to be written and then renamed into place; the user's own files
// (say "out.xls.tmp") are never touched. Empty path with `error` when it fails.
[[nodiscard]] std::filesystem::path createTemporaryFile(const std::filesystem::path& folder,
                                                        const std::string& like, std::string* error);

// Empty when `file` is a regular file this process may open; otherwise why not,
// in Russian: missing, a folder, a device or a FIFO (which would block or never
// end), no permission. Nothing is opened, so nothing can hang.
[[nodiscard]] std::string regularFileProblem(const std::filesystem::path& file);

// Whether the file exists and carries no write permission for anyone (a file the
// user made read-only; its owner's wish holds even for root).
[[nodiscard]] bool isReadOnlyFile(const std::filesystem::path& file);

}  // namespace torvel
