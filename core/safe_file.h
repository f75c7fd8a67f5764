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
};

// Writes `bytes` to a temporary file beside the real file, syncs it and renames
// it over the file, so that a crash leaves the old file or the whole new one.
// Returns an empty string, or what went wrong (in Russian).
[[nodiscard]] std::string writeFileAtomically(const std::filesystem::path& file, std::string_view bytes,
                                              const AtomicWrite& how = {});

// Whether the file exists and carries no write permission for anyone (a file the
// user made read-only; its owner's wish holds even for root).
[[nodiscard]] bool isReadOnlyFile(const std::filesystem::path& file);

}  // namespace torvel
