#include "app/menu_table.h"

#include <QApplication>
#include <QMenuBar>
#include <QStyle>
#include <QToolBar>

#include "session/lis_texts.h"

namespace torvel::app {

const QVector<MenuItemSpec>& menuTable() {
    static const QVector<MenuItemSpec> table = {
        {"Файл", "Открыть график", "Action_Open_Chart", "", false},
        {"Файл", "Открыть график &Excel", "Action_Open_Chart_Excel", "Ctrl+O", false},
        {"Файл", "Сохранить график исследования из базы данных в формате Ex&cel",
         "Action_Save_Chart_Base_Excel", "Ctrl+S", false},
        {"Файл", "Печать графика исследования из базы данных", "Action_Print_Graf_Base", "Ctrl+P", true},
        {"Файл", "Сохранить график исследования в формате &JPG", "Action_Save_Chart_JPG_1", "", false},
        {"Файл", "Сохранить график нового исследования в формате E&xcel", "Action_Save_Chart_Excel_1", "",
         true},
        {"Файл", "Сохранить копию базы данных как...", "Action_Save_Base_As", "", false},
        {"Файл", "Добавить пациентов и их исследования из другой базы данных", "Action_Add_New_Base", "",
         true},
        {"Пациенты", "Редактировать запись", "Action_Edit", "", false},
        {"Пациенты", "Редактировать пациента", "Action_Edit_Patients", "F2", false},
        {"Пациенты", "Добавить пациента", "Action_Add_Patients", "Insert", false},
        {"Пациенты", "Удалить пациента", "Action_Del_Patients", "Ctrl+Del", false},
        {"Исследования", "Отобразить график", "Action_Show_Graf_Labdata", "", false},
        {"Исследования", "Добавить график", "Action_Add_Graf_Labdata", "", false},
        {"Исследования", "Редактировать запись", "Action_Edit_Period", "", false},
        {"Исследования", "Пересчитать показатели", "Action_ReCalc_Pokaz", "", false},
        {"Исследования", session::lis_texts::kSendToLis, "Action_Send_Lis", "", false},
        {"Исследования", "Удалить исследование", "Action_Del_Issl", "", false},
        {"Тестирование", "Начать тест прибора", "Action_Begin_Test_1", "", false},
        {"Тестирование", "Остановить тест прибора", "Action_Stop_Test_1", "", false},
        {"Новое исследование", "Запуск исследования ", "Action_Start_Issll_1", "", false},
        {"Новое исследование", "Приостановить исследование", "Action_Pause_Issl_1", "", false},
        {"Новое исследование", "Продолжить исследование", "Action_Dalee_Issl_1", "", false},
        {"Новое исследование", "Остановить исследование", "Action_Stop_Issl_1", "", false},
        {"Сервис", "Стандартный стиль", "StdStyleActn", "", false},
        {"Сервис", "&XP - Стиль", "XPStyleActn", "", false},
        {"Сервис", "Тень меню", "MenuShadowAction", "", false},
        {"Сервис", "Изменить пароль", "Action_Change_Pass", "", false},
        {"Сервис", "Режим администратора", "Action_admin", "", false},
        {"Сервис", "Режим пользователя", "Action_User", "", false},
        {"Помощь", "О методе", "Action_Help", "", false},
        {"Помощь", "О программе...", "Action_About", "", false},
        {"Помощь", "Справка", "Action_Help_Full", "", false},
    };
    return table;
}

namespace {

// The tool bar shows icons only; until the program has its own, the style's stand in.
QIcon iconFor(const QString& action) {
    static const QHash<QString, QStyle::StandardPixmap> kIcons = {
        {"Action_Open_Chart", QStyle::SP_DialogOpenButton},
        {"Action_Open_Chart_Excel", QStyle::SP_DirOpenIcon},
        {"Action_Save_Chart_Base_Excel", QStyle::SP_DialogSaveButton},
        {"Action_Print_Graf_Base", QStyle::SP_FileDialogContentsView},
        {"Action_Save_Chart_JPG_1", QStyle::SP_DriveFDIcon},
        {"Action_Save_Chart_Excel_1", QStyle::SP_DialogSaveButton},
        {"Action_Save_Base_As", QStyle::SP_DriveHDIcon},
        {"Action_Add_New_Base", QStyle::SP_FileDialogNewFolder},
        {"Action_Edit", QStyle::SP_FileDialogDetailedView},
        {"Action_Edit_Patients", QStyle::SP_FileDialogInfoView},
        {"Action_Add_Patients", QStyle::SP_FileIcon},
        {"Action_Del_Patients", QStyle::SP_TrashIcon},
        {"Action_Show_Graf_Labdata", QStyle::SP_FileDialogListView},
        {"Action_Add_Graf_Labdata", QStyle::SP_ArrowRight},
        {"Action_Edit_Period", QStyle::SP_FileDialogDetailedView},
        {"Action_ReCalc_Pokaz", QStyle::SP_BrowserReload},
        {"Action_Send_Lis", QStyle::SP_ArrowUp},
        {"Action_Del_Issl", QStyle::SP_TrashIcon},
        {"Action_Begin_Test_1", QStyle::SP_MediaSeekForward},
        {"Action_Stop_Test_1", QStyle::SP_BrowserStop},
        {"Action_Start_Issll_1", QStyle::SP_MediaPlay},
        {"Action_Pause_Issl_1", QStyle::SP_MediaPause},
        {"Action_Dalee_Issl_1", QStyle::SP_MediaSkipForward},
        {"Action_Stop_Issl_1", QStyle::SP_MediaStop},
        {"StdStyleActn", QStyle::SP_DesktopIcon},
        {"XPStyleActn", QStyle::SP_ComputerIcon},
        {"MenuShadowAction", QStyle::SP_TitleBarShadeButton},
        {"Action_Change_Pass", QStyle::SP_DialogResetButton},
        {"Action_admin", QStyle::SP_DialogYesButton},
        {"Action_User", QStyle::SP_DialogNoButton},
        {"Action_Help", QStyle::SP_MessageBoxQuestion},
        {"Action_About", QStyle::SP_MessageBoxInformation},
        {"Action_Help_Full", QStyle::SP_DialogHelpButton},
    };
    return QApplication::style()->standardIcon(kIcons.value(action, QStyle::SP_FileIcon));
}

}  // namespace

QHash<QString, QAction*> buildMenus(QMainWindow& window) {
    QHash<QString, QAction*> actions;
    auto* tools = window.addToolBar(QStringLiteral("Команды"));
    tools->setObjectName(QStringLiteral("ToolBar_Main"));
    tools->setToolButtonStyle(Qt::ToolButtonIconOnly);
    QMenu* menu = nullptr;
    QString current;
    for (const auto& item : menuTable()) {
        const QString menuCaption = QString::fromUtf8(item.menu);
        if (menuCaption != current) {
            if (menuCaption == QStringLiteral("Помощь")) {
                window.menuBar()->addSeparator();  // between "Сервис" and "Помощь"
            }
            if (menu != nullptr) {
                tools->addSeparator();
            }
            menu = window.menuBar()->addMenu(menuCaption);
            current = menuCaption;
        }
        auto* action = new QAction(QString::fromUtf8(item.caption), &window);
        action->setObjectName(QString::fromLatin1(item.action));
        action->setIcon(iconFor(action->objectName()));
        action->setToolTip(action->text().remove(QLatin1Char('&')));
        if (item.shortcut[0] != '\0') {
            action->setShortcut(QKeySequence(QString::fromLatin1(item.shortcut)));
        }
        action->setEnabled(false);
        if (current == QStringLiteral("Сервис") &&
            QString::fromLatin1(item.action) == QStringLiteral("Action_Change_Pass")) {
            menu->addSeparator();
        }
        menu->addAction(action);
        tools->addAction(action);
        if (item.separatorAfter) {
            menu->addSeparator();
            tools->addSeparator();
        }
        actions.insert(action->objectName(), action);
    }
    return actions;
}

}  // namespace torvel::app
