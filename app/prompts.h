// The questions and messages of the main window; tests answer them without dialogs.
#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "session/prompts.h"

namespace torvel::app {

using session::AccessUi;
using session::Progress;

// The window's prompts: those of the session and the window's own dialogs.
class Prompts : public session::Prompts {
  public:
    // The exit dialog ("Закрыть программу?") asking `question`: true only for "&ДА".
    virtual bool confirmExit(QWidget* parent, const QString& question) = 0;
    // "Диалог ввода пароля": the typed password, nothing for "Отмена".
    virtual std::optional<QString> askLoginPassword(QWidget* parent) = 0;
    // "Пароль администратора": the typed password, nothing for "Отмена".
    virtual std::optional<QString> askAdminPassword(QWidget* parent) = 0;
    // "Смена пароля для доступа": calls `tryChange` with the three fields on every
    // "OK" until it accepts them; "Отмена" ends it.
    virtual void changePassword(
        QWidget* parent,
        const std::function<bool(const QString&, const QString&, const QString&)>& tryChange) = 0;
    // The system's file dialogs: the chosen file, or an empty text when cancelled. Saving
    // adds `suffix` to a name without one and asks before an existing file is replaced.
    virtual QString askSaveFile(QWidget* parent, const QString& title, const QString& filter,
                                const QString& suffix) = 0;
    virtual QString askOpenFile(QWidget* parent, const QString& title, const QString& filter) = 0;
};

class DialogPrompts final : public Prompts {
  public:
    explicit DialogPrompts(QWidget* parent = nullptr) : parent_(parent) {}
    void setParent(QWidget* parent) { parent_ = parent; }

    bool confirmExit(QWidget* parent, const QString& question) override;
    bool askYesNo(const QString& caption, const QString& text) override;
    std::unique_ptr<Progress> showProgress(const QString& title, const QString& text) override;
    std::optional<QString> askLoginPassword(QWidget* parent) override;
    std::optional<QString> askAdminPassword(QWidget* parent) override;
    void changePassword(
        QWidget* parent,
        const std::function<bool(const QString&, const QString&, const QString&)>& tryChange) override;
    void askLater(const QString& text, std::function<void()> yes) override;
    QString askSaveFile(QWidget* parent, const QString& title, const QString& filter,
                        const QString& suffix) override;
    QString askOpenFile(QWidget* parent, const QString& title, const QString& filter) override;
    void showError(const QString& caption, const QString& text) override;
    void showInformation(const QString& caption, const QString& text) override;
    void showMessage(const QString& text) override;
    void modeChanged(bool) override {}

  private:
    QWidget* parent_;
};

}  // namespace torvel::app
