// Help, about box and the full help, and the menu appearance commands.
#pragma once

#include <QMainWindow>
#include <QWidget>

namespace torvel::app {

// "О методе": the help window (caption "Помощь").
void showMethodHelp(QWidget* parent);
// "О программе...".
void showAbout(QWidget* parent);
// "Справка": the program's help pages in a help window inside the program.
void showFullHelp(QWidget* parent);

// "Стандартный стиль" / "&XP - Стиль" (a radio pair, the second checked at start)
// and "Тень меню" (checked at start) on the window's actions.
void setUpAppearance(QMainWindow& window);

extern const char* const kMethodHelpText;

}  // namespace torvel::app
