#include "session/password_store.h"

#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>

#include "core/protected_files.h"
#include "core/safe_file.h"

namespace torvel::session {

namespace {

// Two hashes and a date take a few hundred bytes.
constexpr std::size_t kMaxFileBytes = 64 * 1024;

bool sodiumReady() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

std::optional<std::string> hashOf(const QString& password) {
    const QByteArray utf8 = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (!sodiumReady() ||
        crypto_pwhash_str(out, utf8.constData(), static_cast<unsigned long long>(utf8.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
        return std::nullopt;
    }
    return std::string(out);
}

bool matches(const std::optional<std::string>& hash, const QString& typed) {
    if (!hash) {
        return typed.isEmpty();  // a value that does not exist reads as empty text
    }
    const QByteArray utf8 = typed.toUtf8();
    return sodiumReady() && crypto_pwhash_str_verify(hash->c_str(), utf8.constData(),
                                                     static_cast<unsigned long long>(utf8.size())) == 0;
}

}  // namespace

PasswordStore::PasswordStore(QString file) : file_(std::move(file)) {
    protectFile(QFile::encodeName(file_).toStdString());
}

QString PasswordStore::defaultFile() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("torvel/passwords"));
}

bool PasswordStore::load(QString* error) {
    usable_ = false;
    program_.reset();
    admin_.reset();
    date_ = QDate();
    const auto fail = [&](const QString& why) {
        if (error != nullptr) {
            *error = why;
        }
        return false;
    };
    const QByteArray path = QFile::encodeName(file_);
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0) {
        if (errno == ENOENT) {
            usable_ = true;  // a new installation
            return true;
        }
        return fail(QStringLiteral("Файл паролей не читается: %1").arg(file_));
    }
    // Anyone who can replace or change the file could set the passwords: such a
    // file is not trusted at all.
    if (S_ISLNK(st.st_mode)) {
        return fail(QStringLiteral("Файл паролей является символической ссылкой, ему нельзя доверять: %1")
                        .arg(file_));
    }
    if (!S_ISREG(st.st_mode)) {
        return fail(QStringLiteral("Файл паролей не является обычным файлом: %1").arg(file_));
    }
    if (st.st_uid != ::geteuid()) {
        return fail(QStringLiteral("Файл паролей принадлежит другому пользователю: %1").arg(file_));
    }
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return fail(QStringLiteral("Файл паролей могут изменять другие пользователи (права %1): %2")
                        .arg(QString::number(st.st_mode & 0777, 8), file_));
    }
    const FileRead read = readFileLimited(path.toStdString(), kMaxFileBytes);
    if (!read.ok()) {
        return fail(QStringLiteral("Файл паролей не читается: %1").arg(file_));
    }
    for (const QByteArray& raw : QByteArray::fromStdString(read.bytes).split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty()) {
            continue;
        }
        const auto eq = line.indexOf('=');
        const QByteArray key = line.left(eq);
        const QByteArray value = line.mid(eq + 1);
        const bool hash = value.startsWith("$argon2");
        if (eq <= 0) {
            return fail(QStringLiteral("Файл паролей повреждён: %1").arg(file_));
        }
        if (key == "PASSWORD" && hash) {
            program_ = value.toStdString();
        } else if (key == "PASSWORD2" && hash) {
            admin_ = value.toStdString();
        } else if (key == "Date") {
            date_ = QDate::fromString(QString::fromLatin1(value), Qt::ISODate);
            if (!date_.isValid()) {
                return fail(QStringLiteral("Файл паролей повреждён: %1").arg(file_));
            }
        } else {
            return fail(QStringLiteral("Файл паролей повреждён: %1").arg(file_));
        }
    }
    usable_ = true;
    return true;
}

bool PasswordStore::verify(Which which, const QString& typed) const {
    return usable_ && matches(which == Which::Program ? program_ : admin_, typed);
}

bool PasswordStore::set(Which which, const QString& password, const QDate& today, QString* error) {
    if (!usable_) {
        if (error != nullptr) {
            *error = QStringLiteral("Файл паролей повреждён: %1").arg(file_);
        }
        return false;
    }
    const auto hash = hashOf(password);
    if (!hash) {
        if (error != nullptr) {
            *error = QStringLiteral("Не удалось защитить пароль");
        }
        return false;
    }
    const auto oldProgram = program_;
    const auto oldAdmin = admin_;
    const QDate oldDate = date_;
    (which == Which::Program ? program_ : admin_) = hash;
    if (which == Which::Program) {
        date_ = today;
    }
    if (!save(error)) {
        program_ = oldProgram;
        admin_ = oldAdmin;
        date_ = oldDate;
        return false;
    }
    return true;
}

bool PasswordStore::save(QString* error) const {
    QDir().mkpath(QFileInfo(file_).absolutePath());
    std::string content;
    if (program_) {
        content += "PASSWORD=" + *program_ + "\n";
    }
    if (admin_) {
        content += "PASSWORD2=" + *admin_ + "\n";
    }
    if (date_.isValid()) {
        content += "Date=" + date_.toString(Qt::ISODate).toStdString() + "\n";
    }
    AtomicWrite how;
    how.forcedMode = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;
    how.followSymlink = false;
    how.programFile = true;
    const std::string problem = writeFileAtomically(QFile::encodeName(file_).toStdString(), content, how);
    if (!problem.empty()) {
        if (error != nullptr) {
            *error =
                QStringLiteral("Не удалось записать файл паролей: %1").arg(QString::fromStdString(problem));
        }
        return false;
    }
    return true;
}

bool PasswordStore::reminderDue(const QDate& today) const {
    return date_.isValid() && date_.daysTo(today) > 30;
}

}  // namespace torvel::session
