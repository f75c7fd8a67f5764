#include "core/rotating_log.h"

#include <system_error>

#include "core/protected_files.h"

namespace torvel {

namespace fs = std::filesystem;

RotatingLogFile::RotatingLogFile(fs::path file, std::uintmax_t maxBytes, int keep)
    : file_(std::move(file)), maxBytes_(maxBytes), keep_(keep < 1 ? 1 : keep) {}

fs::path RotatingLogFile::olderFile(int n) const {
    fs::path p = file_;
    p += "." + std::to_string(n);
    return p;
}

bool RotatingLogFile::open() {
    if (out_.is_open()) {
        return true;
    }
    if (std::string why = protectedTargetProblem(file_); !why.empty()) {
        problem_ = std::move(why);
        return false;
    }
    std::error_code ec;
    fs::create_directories(file_.parent_path(), ec);
    out_.open(file_, std::ios::binary | std::ios::app);
    if (!out_.is_open()) {
        problem_ = "cannot open " + file_.string();
        return false;
    }
    const auto size = fs::file_size(file_, ec);
    size_ = ec ? 0 : size;
    return true;
}

// The older files move up one place; one that would land on a protected file
// is removed instead of renamed.
void RotatingLogFile::rotate() {
    out_.close();
    std::error_code ec;
    fs::remove(keep_ > 1 ? olderFile(keep_ - 1) : file_, ec);
    for (int n = keep_ - 2; n >= 0; --n) {
        const fs::path from = n == 0 ? file_ : olderFile(n);
        const fs::path to = olderFile(n + 1);
        if (protectedTargetProblem(to).empty()) {
            fs::rename(from, to, ec);
        } else {
            fs::remove(from, ec);
        }
    }
    size_ = 0;
}

bool RotatingLogFile::append(std::string_view line) {
    if (!open()) {
        return false;
    }
    const std::uintmax_t bytes = line.size() + 1;
    if (size_ > 0 && size_ + bytes > maxBytes_) {
        rotate();
        if (!open()) {
            return false;
        }
    }
    out_.write(line.data(), static_cast<std::streamsize>(line.size()));
    out_.put('\n');
    out_.flush();
    if (!out_) {
        problem_ = "cannot write " + file_.string();
        out_.close();
        return false;
    }
    size_ += bytes;
    problem_.clear();
    return true;
}

}  // namespace torvel
