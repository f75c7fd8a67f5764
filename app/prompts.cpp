#include "app/prompts.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace torvel::app {

namespace {

// Message-box texts keep the carriage returns of the texts as line breaks.
QString shown(QString text) {
    return text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

std::optional<QString> askPassword(QWidget* parent, const char* objectName, const QString& caption,
                                   const QString& prompt, const QString& ok, const QString& cancel) {
    QDialog d(parent);
    d.setObjectName(QString::fromLatin1(objectName));
    d.setWindowTitle(caption);
    d.setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    auto* layout = new QVBoxLayout(&d);
    layout->addWidget(new QLabel(prompt, &d));
    auto* field = new QLineEdit(&d);
    field->setEchoMode(QLineEdit::Password);
    layout->addWidget(field);
    auto* buttons = new QDialogButtonBox(&d);
    buttons->addButton(ok, QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(cancel, QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    layout->addWidget(buttons);
    if (d.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return field->text();
}

}  // namespace

bool DialogPrompts::confirmExit(QWidget* parent) {
    QMessageBox box(parent);
    box.setObjectName(QStringLiteral("Form_Close_Prog"));
    box.setWindowTitle(QStringLiteral("Закрыть программу?"));
    box.setText(QStringLiteral("Вы уверены, что хотите закрыть программу?"));
    box.setIcon(QMessageBox::Question);
    QPushButton* yes = box.addButton(QStringLiteral("&ДА"), QMessageBox::AcceptRole);
    QPushButton* no = box.addButton(QStringLiteral("&Нет"), QMessageBox::RejectRole);
    box.setDefaultButton(no);
    box.exec();
    return box.clickedButton() == yes;
}

bool DialogPrompts::askYesNo(QWidget* parent, const QString& caption, const QString& text) {
    QMessageBox box(parent != nullptr ? parent : parent_);
    box.setWindowTitle(caption);
    box.setText(shown(text));
    box.setIcon(QMessageBox::Question);
    QPushButton* yes = box.addButton(QStringLiteral("&Да"), QMessageBox::AcceptRole);
    QPushButton* no = box.addButton(QStringLiteral("&Нет"), QMessageBox::RejectRole);
    box.setDefaultButton(no);
    box.exec();
    return box.clickedButton() == yes;
}

std::optional<QString> DialogPrompts::askLoginPassword(QWidget* parent) {
    return askPassword(parent, "PasswordDialog", QStringLiteral("Диалог ввода пароля"),
                       QStringLiteral("Введите пароль для доступа к программе:"), QStringLiteral("OK"),
                       QStringLiteral("Отмена"));
}

std::optional<QString> DialogPrompts::askAdminPassword(QWidget* parent) {
    return askPassword(parent, "PasswordAdmin", QStringLiteral("Пароль администратора"),
                       QStringLiteral("Введите пароль"), QStringLiteral("OK"), QStringLiteral("Отмена"));
}

void DialogPrompts::changePassword(
    QWidget* parent, const std::function<bool(const QString&, const QString&, const QString&)>& tryChange) {
    QDialog d(parent);
    d.setObjectName(QStringLiteral("Form_Change_PassWord"));
    d.setWindowTitle(QStringLiteral("Смена пароля для доступа"));
    d.setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    auto* layout = new QVBoxLayout(&d);
    layout->addWidget(new QLabel(QStringLiteral("Для смены пароля доступа к программе, заполните,\n"
                                                "                   пожалуйста, все поля ниже! "),
                                 &d));
    auto* form = new QFormLayout;
    QLineEdit* fields[3];
    const char* names[] = {"Edit_Old_Password", "Edit_New_Password", "Edit_New_Password_2"};
    const char* labels[] = {"Введите старый пароль:", "Введите новый пароль:", "Повторите новый пароль:"};
    for (int i = 0; i < 3; ++i) {
        fields[i] = new QLineEdit(&d);
        fields[i]->setObjectName(QString::fromLatin1(names[i]));
        fields[i]->setEchoMode(QLineEdit::Password);
        form->addRow(QString::fromUtf8(labels[i]), fields[i]);
    }
    layout->addLayout(form);
    layout->addWidget(new QLabel(QStringLiteral("ВНИМАНИЕ!"), &d));
    layout->addWidget(new QLabel(
        QStringLiteral("Рекомендуем производить смену пароля \n                   каждые 30 дней"), &d));
    auto* buttons = new QDialogButtonBox(&d);
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &d, [&] {
        if (tryChange(fields[0]->text(), fields[1]->text(), fields[2]->text())) {
            d.accept();
        }
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    layout->addWidget(buttons);
    d.exec();
}

void DialogPrompts::askLater(const QString& text, std::function<void()> yes) {
    auto* d = new QDialog(parent_, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    d->setObjectName(QStringLiteral("Form_Ask_Later"));
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->setWindowModality(Qt::ApplicationModal);
    d->setWindowTitle(QStringLiteral("Калибровка и тестирование"));
    auto* layout = new QVBoxLayout(d);
    auto* label = new QLabel(text, d);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setMinimumWidth(280);
    layout->addWidget(label);
    auto* button = new QPushButton(QStringLiteral("&ДА"), d);
    button->setAccessibleName(QStringLiteral("ДА"));
    button->setDefault(true);
    layout->addWidget(button, 0, Qt::AlignCenter);
    QObject::connect(button, &QPushButton::clicked, d, &QDialog::accept);
    QObject::connect(d, &QDialog::accepted, d, [yes = std::move(yes)] { yes(); });
    d->open();
}

QString DialogPrompts::askSaveFile(QWidget* parent, const QString& title, const QString& filter,
                                   const QString& suffix) {
    QFileDialog d(parent != nullptr ? parent : parent_, title, QString(), filter);
    d.setAcceptMode(QFileDialog::AcceptSave);
    d.setDefaultSuffix(suffix);
    d.setOption(QFileDialog::DontConfirmOverwrite, false);
    return d.exec() == QDialog::Accepted && !d.selectedFiles().isEmpty() ? d.selectedFiles().constFirst()
                                                                         : QString();
}

QString DialogPrompts::askOpenFile(QWidget* parent, const QString& title, const QString& filter) {
    return QFileDialog::getOpenFileName(parent != nullptr ? parent : parent_, title, QString(), filter);
}

void DialogPrompts::showError(const QString& caption, const QString& text) {
    QMessageBox::critical(parent_, caption, shown(text));
}

void DialogPrompts::showInformation(const QString& caption, const QString& text) {
    QMessageBox::information(parent_, caption, shown(text));
}

void DialogPrompts::showMessage(const QString& text) {
    QMessageBox::information(parent_, QString(), shown(text));
}

}  // namespace torvel::app
