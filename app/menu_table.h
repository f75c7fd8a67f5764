// The menus of the main window: every item with its action name, key and the
// separators, in order. The tool bar shows the same commands.
#pragma once

#include <QAction>
#include <QHash>
#include <QMainWindow>
#include <QString>

namespace torvel::app {

struct MenuItemSpec {
    const char* menu;      // the menu's caption
    const char* caption;   // the item's caption ("&" marks the access key)
    const char* action;    // objectName of the action
    const char* shortcut;  // "" for none
    bool separatorAfter;
};

// The table, menu by menu.
[[nodiscard]] const QVector<MenuItemSpec>& menuTable();

// Builds the menu bar and the tool bar of `window`; returns the actions by name.
// Every action starts disabled: each tab enables the commands it implements.
QHash<QString, QAction*> buildMenus(QMainWindow& window);

}  // namespace torvel::app
