// The questions and messages of the main window; tests answer them without dialogs.
#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include "app/access.h"

namespace torvel::app {

class Prompts : public AccessUi {
  public:
    // The exit dialog: true only for "&ДА".
    virtual bool confirmExit(QWidget* parent) = 0;
    // "Диалог ввода пароля": the typed password, nothing for "Отмена".
    virtual std::optional<QString> askLoginPassword(QWidget* parent) = 0;
    // "Пароль администратора": the typed password, nothing for "Отмена".
    virtual std::optional<QString> askAdminPassword(QWidget* parent) = 0;
    // "Смена пароля для доступа": calls `tryChange` with the three fields on every
    // "OK" until it accepts them; "Отмена" ends it.
    virtual void changePassword(
        QWidget* parent,
        const std::function<bool(const QString&, const QString&, const QString&)>& tryChange) = 0;
    // A question with the buttons "&Да" and "&Нет" ("Нет" the default): true only for "Да".
    virtual bool askYesNo(QWidget* parent, const QString& caption, const QString& text) = 0;
    // A modal prompt with one button "&ДА" that leaves the program running while it
    // is open: `yes` is called when the button is pressed (never when it is closed otherwise).
    virtual void askLater(const QString& text, std::function<void()> yes) = 0;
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

    bool confirmExit(QWidget* parent) override;
    std::optional<QString> askLoginPassword(QWidget* parent) override;
    std::optional<QString> askAdminPassword(QWidget* parent) override;
    void changePassword(
        QWidget* parent,
        const std::function<bool(const QString&, const QString&, const QString&)>& tryChange) override;
    bool askYesNo(QWidget* parent, const QString& caption, const QString& text) override;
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
