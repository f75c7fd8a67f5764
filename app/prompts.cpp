#include "app/prompts.h"

#include <QMessageBox>
#include <QPushButton>

namespace torvel::app {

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

}  // namespace torvel::app
