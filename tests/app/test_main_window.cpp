#include <gtest/gtest.h>

#include <QDir>
#include <QMenuBar>
#include <QStatusBar>
#include <QTabBar>

#include "app/main_window.h"
#include "app/menu_table.h"

namespace torvel::app {
namespace {

TEST(MainWindow, TenTabsThreeHiddenWithOneAnalyser) {
    MainWindow w;
    EXPECT_EQ(w.objectName(), QStringLiteral("Main_Form"));
    EXPECT_EQ(w.windowTitle(),
              QStringLiteral("Программа контроля свёртываемости крови Торвел - [Список пациентов]"));
    const QStringList captions = {"Пациенты",
                                  "Исследования",
                                  "Графики",
                                  "Калибровка и тестирование",
                                  "Новое исследование ",
                                  "Управление",
                                  "Нормы",
                                  "Калибровка и тестирование 2",
                                  "Новое исследование 2",
                                  "Общий график"};
    ASSERT_EQ(w.pages()->count(), 10);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(w.pages()->tabText(i), captions[i]) << i;
        EXPECT_EQ(w.pages()->isTabVisible(i), i < 7) << i;
    }
    w.setTwoAnalysers(true);
    EXPECT_TRUE(w.pages()->isTabVisible(9));
    w.pages()->setCurrentIndex(5);
    EXPECT_EQ(w.windowTitle(),
              QStringLiteral("Программа контроля свёртываемости крови Торвел - [Управление] "));
}

TEST(MainWindow, MenusCarryEveryActionKeyAndSeparator) {
    MainWindow w;
    for (const auto& item : menuTable()) {
        QAction* a = w.findChild<QAction*>(QString::fromLatin1(item.action));
        ASSERT_NE(a, nullptr) << item.action;
        EXPECT_EQ(a->text(), QString::fromUtf8(item.caption));
        EXPECT_EQ(a->shortcut(), QKeySequence(QString::fromLatin1(item.shortcut))) << item.action;
    }
    const auto menus = w.menuBar()->actions();
    QStringList titles;
    for (QAction* m : menus) {
        titles << (m->isSeparator() ? QStringLiteral("|") : m->text());
    }
    EXPECT_EQ(titles, (QStringList{"Файл", "Пациенты", "Исследования", "Тестирование", "Новое исследование",
                                   "Сервис", "|", "Помощь"}));
    // "Файл": separators after "Печать…", after "…нового исследования в формате E&xcel" and after the last
    // item.
    QStringList file;
    for (QAction* a : menus.front()->menu()->actions()) {
        file << (a->isSeparator() ? QStringLiteral("|") : a->objectName());
    }
    EXPECT_EQ(file, (QStringList{"Action_Open_Chart", "Action_Open_Chart_Excel",
                                 "Action_Save_Chart_Base_Excel", "Action_Print_Graf_Base", "|",
                                 "Action_Save_Chart_JPG_1", "Action_Save_Chart_Excel_1", "|",
                                 "Action_Save_Base_As", "Action_Add_New_Base", "|"}));
}

TEST(StatusPanels, ClockTextsAndWidths) {
    MainWindow w;
    const QDateTime now(QDate(2026, 12, 12), QTime(9, 5, 7));
    w.status().showClock(now);
    EXPECT_EQ(w.status().panel(0)->text(), QStringLiteral("Дата: Суббота 12.12.2026"));
    EXPECT_EQ(w.status().panel(1)->text(), QStringLiteral("Время: 9:05:07"));
    EXPECT_EQ(runningPanelText(3723), QStringLiteral("Программа работает: 1:02:03"));
    EXPECT_EQ(runningPanelText(86400 + 61),
              QStringLiteral("Программа работает: 0:01:01"));  // wraps after 24 h
    EXPECT_EQ(w.status().panel(3)->text(), QStringLiteral("Исследование 1: 0:00:00"));
    EXPECT_EQ(w.status().panel(0)->width(), 180);
    EXPECT_EQ(datePanelText(QDateTime(QDate(2026, 12, 13), QTime(0, 0))),
              QStringLiteral("Дата: Воскресенье 13.12.2026"));
}

// Renders every visible tab to a PNG under the build folder, for people to look at.
TEST(MainWindow, RendersEachVisibleTab) {
    MainWindow w;
    w.show();
    const QString dir = QStringLiteral(TORVEL_SCREENSHOTS);
    QDir().mkpath(dir);
    for (int i = 0; i < w.pages()->count(); ++i) {
        if (!w.pages()->isTabVisible(i)) {
            continue;
        }
        w.pages()->setCurrentIndex(i);
        const QImage shot = w.grab().toImage();
        EXPECT_FALSE(shot.isNull());
        EXPECT_TRUE(shot.save(QStringLiteral("%1/tab-%2.png").arg(dir).arg(i)));
    }
}

}  // namespace
}  // namespace torvel::app
