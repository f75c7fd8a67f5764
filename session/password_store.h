// The program and administrator passwords: argon2id hashes (libsodium) and the
// date of the last change of the program password, in a file that only its owner
// may read. A password is never stored as typed.
#pragma once

#include <QDate>
#include <QString>

#include <optional>
#include <string>

namespace torvel::session {

class PasswordStore {
  public:
    enum class Which { Program, Admin };

    // The per-user file: $XDG_CONFIG_HOME/torvel/passwords (or ~/.config/torvel/passwords).
    [[nodiscard]] static QString defaultFile();

    // The file is one no user-named output may replace (core/protected_files.h).
    explicit PasswordStore(QString file);

    // Reads the file. A missing file is a new installation (no passwords: the
    // empty text is accepted); an unreadable or damaged one is an error, and
    // then no password is accepted at all.
    [[nodiscard]] bool load(QString* error = nullptr);

    // Whether `typed` is the password (exact, case-sensitive).
    [[nodiscard]] bool verify(Which which, const QString& typed) const;
    // Whether a password is stored at all (a new installation has none).
    [[nodiscard]] bool has(Which which) const {
        return (which == Which::Program ? program_ : admin_).has_value();
    }
    // Stores a new password (and, for the program password, today's date); false with
    // `error` when the file cannot be written.
    [[nodiscard]] bool set(Which which, const QString& password, const QDate& today,
                           QString* error = nullptr);

    // Date of the last change of the program password; invalid when never changed.
    [[nodiscard]] QDate lastChange() const { return date_; }
    // "Вы не меняли пароль более 30 дней!" is due: more than 30 whole days since the change.
    [[nodiscard]] bool reminderDue(const QDate& today) const;

  private:
    [[nodiscard]] bool save(QString* error) const;

    QString file_;
    bool usable_ = false;
    std::optional<std::string> program_;  // hashes; nothing: no password stored
    std::optional<std::string> admin_;
    QDate date_;
};

}  // namespace torvel::session
