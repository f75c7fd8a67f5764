#include "session/access.h"

namespace torvel::session {

namespace t = access_texts;

namespace {
QString q(const char* s) {
    return QString::fromUtf8(s);
}
}  // namespace

bool Access::login(const std::optional<QString>& typed, const QDate& today,
                   const std::function<void()>& loginCopy) {
    if (!typed) {
        ui_.showError(q(t::kPasswordCaption), q(t::kNoPassword));
        return false;
    }
    if (!store_.verify(PasswordStore::Which::Program, *typed)) {
        ui_.showError(q(t::kPasswordCaption), q(t::kWrongPassword));
        return false;
    }
    if (store_.reminderDue(today)) {
        ui_.showMessage(q(t::kReminder));
    }
    if (loginCopy) {
        loginCopy();
    }
    return true;
}

void Access::enterAdministrator(const std::optional<QString>& typed) {
    if (!typed) {
        return;
    }
    if (!store_.verify(PasswordStore::Which::Admin, *typed)) {
        ui_.showError(q(t::kPasswordCaption), q(t::kWrongAdmin));
        return;
    }
    userChecked_ = false;
    admin_ = true;
    ui_.modeChanged(true);
}

void Access::enterUser() {
    userChecked_ = !userChecked_;
    admin_ = false;
    ui_.modeChanged(false);
}

bool Access::changePassword(const QString& oldPassword, const QString& newPassword, const QString& repeated,
                            const QDate& today) {
    // The program password while "Режим пользователя" is checked, else the administrator's.
    const auto which = userChecked_ ? PasswordStore::Which::Program : PasswordStore::Which::Admin;
    // Without a stored password the old one is the empty text: the first password
    // of a new installation can be set (the check would otherwise refuse it for ever).
    if (oldPassword.isEmpty() && store_.has(which)) {
        ui_.showInformation(q(t::kInfo), q(t::kNoOld));
        return false;
    }
    if (newPassword.isEmpty()) {
        ui_.showInformation(q(t::kInfo), q(t::kNoNew));
        return false;
    }
    if (newPassword != repeated) {
        ui_.showError(q(t::kCritical), q(t::kMismatch));
        return false;
    }
    if (!store_.verify(which, oldPassword)) {
        ui_.showError(q(t::kCritical), q(t::kOldWrong));
        return false;
    }
    QString error;
    if (!store_.set(which, newPassword, today, &error)) {
        ui_.showError(q(t::kCritical), error);
        return false;
    }
    ui_.showInformation(q(t::kInfo),
                        q(which == PasswordStore::Which::Program ? t::kProgramChanged : t::kAdminChanged));
    return true;
}

}  // namespace torvel::session
