#include "core/safe_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "core/protected_files.h"

namespace torvel {

namespace fs = std::filesystem;

namespace {

std::string reason(int err) {
    switch (err) {
        case ENOENT:
            return "файл не найден";
        case EACCES:
        case EPERM:
            return "нет прав доступа";
        case ENOSPC:
            return "на диске нет места";
        case EROFS:
            return "файловая система доступна только для чтения";
        case EISDIR:
            return "это папка";
        default:
            return std::generic_category().message(err);
    }
}

class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    [[nodiscard]] int get() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

  private:
    int fd_;
};

// A folder, a device or a FIFO: empty for a regular file (and, with `anyButFolders`, for the rest).
std::string kindProblem(const std::string& name, const struct stat& st, bool anyButFolders) {
    if (S_ISDIR(st.st_mode)) {
        return name + " — это папка, а не файл";
    }
    if (!anyButFolders && !S_ISREG(st.st_mode)) {
        return name + " — это не обычный файл (устройство или канал)";
    }
    return {};
}

}  // namespace

FileRead readFileLimited(const fs::path& file, std::size_t maxBytes, FileKinds kinds) {
    FileRead r;
    const std::string name = file.string();
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) {
        r.status = errno == ENOENT ? FileRead::Status::Missing : FileRead::Status::Failed;
        r.error = "Не удалось открыть файл " + name + ": " + reason(errno);
        return r;
    }
    if (auto problem = kindProblem(name, st, kinds == FileKinds::AnyButFolders); !problem.empty()) {
        r.status = FileRead::Status::NotAFile;
        r.error = std::move(problem);
        return r;
    }
    if (S_ISREG(st.st_mode) && static_cast<std::size_t>(st.st_size) > maxBytes) {
        r.status = FileRead::Status::TooLarge;
        r.error = "Файл " + name + " слишком велик (больше " + std::to_string(maxBytes / 1024) + " КБ)";
        return r;
    }
    // O_NONBLOCK keeps a FIFO without a writer from hanging the open.
    const Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.get() < 0) {
        r.error = "Не удалось открыть файл " + name + ": " + reason(errno);
        return r;
    }
    if (!S_ISREG(st.st_mode)) {
        const int flags = ::fcntl(fd.get(), F_GETFL);
        (void)::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
    }
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            r.error = "Ошибка чтения файла " + name + ": " + reason(errno);
            return r;
        }
        if (n == 0) {
            break;
        }
        if (bytes.size() + static_cast<std::size_t>(n) > maxBytes) {
            r.status = FileRead::Status::TooLarge;
            r.error = "Файл " + name + " слишком велик (больше " + std::to_string(maxBytes / 1024) + " КБ)";
            return r;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    r.status = FileRead::Status::Ok;
    r.bytes = std::move(bytes);
    return r;
}

std::string regularFileProblem(const fs::path& file) {
    const std::string name = file.string();
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) {
        return "Не удалось открыть файл " + name + ": " + reason(errno);
    }
    if (auto problem = kindProblem(name, st, false); !problem.empty()) {
        return problem;
    }
    if (::access(file.c_str(), R_OK) != 0) {
        return "Нет прав на чтение файла " + name;
    }
    return {};
}

fs::path createTemporaryFile(const fs::path& folder, const std::string& like, std::string* error) {
    std::string pattern = (folder.empty() ? fs::path(".") : folder) / ("." + like + ".tmp-XXXXXX");
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        if (error != nullptr) {
            *error = "Не удалось создать временный файл в папке " + folder.string() + ": " + reason(errno);
        }
        return {};
    }
    ::close(fd);
    return pattern;
}

bool isReadOnlyFile(const fs::path& file) {
    std::error_code ec;
    const auto st = fs::status(file, ec);
    if (ec || !fs::exists(st)) {
        return false;
    }
    constexpr auto anyWrite = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    return (st.permissions() & anyWrite) == fs::perms::none;
}

std::string writeFileAtomically(const fs::path& file, std::string_view bytes, const AtomicWrite& how) {
    std::error_code ec;
    fs::path target = file;
    if (fs::is_symlink(fs::symlink_status(file, ec))) {
        if (!how.followSymlink) {
            return "Файл " + file.string() + " — символическая ссылка: запись через неё запрещена";
        }
        // Write the file the link points to, and keep the link.
        target = fs::weakly_canonical(file, ec);
        if (ec) {
            return "Не удалось найти файл, на который указывает ссылка " + file.string() + ": " +
                   ec.message();
        }
    }
    const std::string name = target.string();
    if (!how.programFile) {
        if (auto problem = protectedTargetProblem(file); !problem.empty()) {
            return problem;
        }
    }
    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode)) {
        return name + " — это не обычный файл: запись отменена";
    }
    if (exists && !how.programFile && isReadOnlyFile(target)) {
        return "Файл " + name + " доступен только для чтения: он не заменён";
    }
    mode_t mode = 0644;
    if (exists) {
        mode = old.st_mode & 07777;
    } else if (how.newFileMode) {
        mode = static_cast<mode_t>(*how.newFileMode);
    }
    if (how.forcedMode) {
        mode = static_cast<mode_t>(*how.forcedMode);
    }
    std::string tmpError;
    const fs::path tmp = createTemporaryFile(target.parent_path(), target.filename().string(), &tmpError);
    if (tmp.empty()) {
        return tmpError;
    }
    Fd fd(::open(tmp.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW));
    if (fd.get() < 0) {
        const int err = errno;
        ::unlink(tmp.c_str());
        return "Не удалось создать файл " + tmp.string() + ": " + reason(err);
    }
    const auto fail = [&](const std::string& what) {
        const int err = errno;
        ::close(fd.release());
        ::unlink(tmp.c_str());
        return what + " " + name + ": " + reason(err);
    };
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail("Не удалось записать файл");
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fchmod(fd.get(), mode) != 0 || ::fsync(fd.get()) != 0) {
        return fail("Не удалось записать файл");
    }
    if (::close(fd.release()) != 0) {
        ::unlink(tmp.c_str());
        return "Не удалось записать файл " + name + ": " + reason(errno);
    }
    if (::rename(tmp.c_str(), target.c_str()) != 0) {
        const int err = errno;
        ::unlink(tmp.c_str());
        return "Не удалось заменить файл " + name + ": " + reason(err);
    }
    // The rename itself is durable once the folder is synced.
    const Fd dir(::open(target.parent_path().empty() ? "." : target.parent_path().c_str(),
                        O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) {
        (void)::fsync(dir.get());
    }
    return {};
}

}  // namespace torvel
