// INI files: sections in square brackets, then key=value lines. Sections and
// keys compare without regard to ASCII case, as the Windows profile functions do.
// Reading accepts UTF-8 and, for files of the earlier Windows program,
// Windows-1251; writing is UTF-8 and keeps every section, key and line that
// was not changed.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace torvel {

class IniFile {
  public:
    IniFile() = default;

    // Parses text already in UTF-8.
    static IniFile parse(std::string_view utf8);
    // A settings file is a few kilobytes; a far larger one is refused.
    static constexpr std::size_t kMaxBytes = 4 * 1024 * 1024;

    struct Read;
    // Reads a file: UTF-8 (with or without a byte-order mark), UTF-16 with a
    // byte-order mark, else Windows-1251. A folder, a device, a file over
    // kMaxBytes or one that is no text is Unreadable, with the reason.
    static Read read(const std::filesystem::path& file);
    // The content of a file's bytes in any of the encodings `read` accepts;
    // nothing when the bytes are no text.
    static std::optional<IniFile> decode(std::string_view bytes);
    // The same when only the content matters: nothing unless it was read.
    static std::optional<IniFile> load(const std::filesystem::path& file);

    [[nodiscard]] bool hasSection(std::string_view section) const;
    [[nodiscard]] std::optional<std::string> value(std::string_view section, std::string_view key) const;
    // An integer value: decimal, optionally signed, surrounding blanks allowed.
    // `fallback` when the key is missing; also when the text is not such a number,
    // and then `*malformed` is set.
    [[nodiscard]] int readInteger(std::string_view section, std::string_view key, int fallback,
                                  bool* malformed = nullptr) const;

    void setValue(std::string_view section, std::string_view key, std::string_view value);
    void setInteger(std::string_view section, std::string_view key, long long value);

    [[nodiscard]] std::string text() const;
    // Writes the whole file through a temporary file and a rename; false on failure.
    [[nodiscard]] bool save(const std::filesystem::path& file) const;

  private:
    struct Line {
        std::string key;  // empty for a line that is not key=value (kept as raw)
        std::string value;
        std::string raw;
    };
    struct Section {
        std::string name;  // empty for lines before the first section
        std::vector<Line> lines;
    };

    const Section* findSection(std::string_view name) const;
    std::vector<Section> sections_;
};

struct IniFile::Read {
    enum class Status { Ok, Missing, Unreadable };
    Status status = Status::Missing;
    std::optional<IniFile> file;  // with Ok
    std::string problem;          // with Unreadable: why, naming the file
};

}  // namespace torvel
