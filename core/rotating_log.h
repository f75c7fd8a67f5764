// An append-only log file that rotates by size: when a line would take the file
// past its limit, "name" becomes "name.1", "name.1" becomes "name.2" and so on,
// and the oldest is dropped. Nothing is created before the first line, and no
// line is ever written over one of the program's own files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace torvel {

class RotatingLogFile {
  public:
    // `keep` files in all: the current one and keep - 1 older ones.
    explicit RotatingLogFile(std::filesystem::path file, std::uintmax_t maxBytes = kDefaultMaxBytes,
                             int keep = kDefaultKeep);

    // Appends `line` and a line end; false when it could not be written (the
    // folder cannot be made, the file is protected or not writable).
    bool append(std::string_view line);
    [[nodiscard]] const std::filesystem::path& file() const { return file_; }
    // The n-th older file (1 = the newest of them).
    [[nodiscard]] std::filesystem::path olderFile(int n) const;
    // Why the last append failed; empty after one that went through.
    [[nodiscard]] const std::string& problem() const { return problem_; }

    static constexpr std::uintmax_t kDefaultMaxBytes = 1024 * 1024;
    static constexpr int kDefaultKeep = 3;

  private:
    bool open();
    void rotate();

    std::filesystem::path file_;
    std::uintmax_t maxBytes_;
    int keep_;
    std::ofstream out_;
    std::uintmax_t size_ = 0;
    std::string problem_;
};

}  // namespace torvel
