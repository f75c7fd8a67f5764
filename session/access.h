// Users and passwords: the login, administrator and user mode, changing the
// passwords, with the exact checks and messages. What is shown goes through
// AccessUi; the passwords through PasswordStore.
#pragma once

#include <QDate>
#include <QString>

#include <functional>
#include <optional>

#include "session/password_store.h"

namespace torvel::session {

class AccessUi {
  public:
    virtual ~AccessUi() = default;
    // A task-modal error box with the error icon.
    virtual void showError(const QString& caption, const QString& text) = 0;
    // An information box.
    virtual void showInformation(const QString& caption, const QString& text) = 0;
    // A plain message box without caption text of its own.
    virtual void showMessage(const QString& text) = 0;
    // Administrator mode on or off: every control of the mode table follows.
    virtual void modeChanged(bool administrator) = 0;
};

class Access {
  public:
    Access(PasswordStore& store, AccessUi& ui) : store_(store), ui_(ui) {}

    // The login, with the typed password or nothing for "Отмена". True when the
    // program goes on (the login copy of the database is then made through
    // `loginCopy`); false when it must end (the messages have been shown).
    bool login(const std::optional<QString>& typed, const QDate& today,
               const std::function<void()>& loginCopy);

    // "Режим администратора": nothing for "Отмена".
    void enterAdministrator(const std::optional<QString>& typed);
    // "Режим пользователя": toggles its own check mark, leaves administrator mode.
    void enterUser();

    // "Изменить пароль", "OK": true when the password was changed (the dialog closes).
    bool changePassword(const QString& oldPassword, const QString& newPassword, const QString& repeated,
                        const QDate& today);

    [[nodiscard]] bool userChecked() const { return userChecked_; }
    [[nodiscard]] bool administrator() const { return admin_; }

  private:
    PasswordStore& store_;
    AccessUi& ui_;
    bool userChecked_ = true;
    bool admin_ = false;
};

namespace access_texts {
inline constexpr const char* kPasswordCaption = "Ошибка проверки пароля!";
inline constexpr const char* kNoPassword = "       Вы не ввели пароль!\rДоступ к программе закрыт!";
inline constexpr const char* kWrongPassword = "Введённый пароль не верен!\rДоступ к программе закрыт!";
inline constexpr const char* kWrongAdmin =
    "Введённый пароль не верен!\rДоступ к правам Администратора закрыт!";
inline constexpr const char* kReminder = "Вы не меняли пароль более 30 дней!";
inline constexpr const char* kInfo = "Информация";
inline constexpr const char* kCritical = "Критическая ошибка!";
inline constexpr const char* kNoOld = "Вы не ввели старый пароль!";
inline constexpr const char* kNoNew = "Вы не ввели новый пароль!";
inline constexpr const char* kMismatch = "Введённые новые пароли не совпадают!";
inline constexpr const char* kOldWrong = "Старый пароль не верен!\rПароль не изменён!";
inline constexpr const char* kProgramChanged =
    "Пароль к программе успешно изменён!\rНе забудьте новый пароль!";
inline constexpr const char* kAdminChanged =
    "Пароль Администратора успешно изменён!\rНе забудьте новый пароль!";
}  // namespace access_texts

}  // namespace torvel::session
