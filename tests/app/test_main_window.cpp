#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTimer>

#include "../support/sim_process.h"
#include "answers.h"
#include "app/database_commands.h"
#include "app/main_window.h"
#include "app/menu_table.h"
#include "app/pages/control_page.h"
#include "app/pages/patients_page.h"
#include "core/ini_file.h"
#include "db/patients.h"
#include "db/studies.h"
#include "session/lis_sender.h"
#include "window_fixture.h"

namespace torvel::app {
namespace {

using testing::Fixture;

TEST(MainWindow, TenTabsThreeHiddenWithOneAnalyser) {
    Fixture f;
    MainWindow& w = f.window;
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
    // "Управление" shows analyser 2's controls as the shared state says, as the tabs do.
    auto* port2 = w.pages()->findChild<QSpinBox*>(QStringLiteral("UpDown_Number_Port_2"));
    ASSERT_NE(port2, nullptr);
    EXPECT_TRUE(port2->isHidden());
    w.context().window.setTwoAnalysers(true);
    EXPECT_TRUE(w.pages()->isTabVisible(9));
    EXPECT_FALSE(port2->isHidden());
    w.pages()->setCurrentIndex(5);
    EXPECT_EQ(w.windowTitle(),
              QStringLiteral("Программа контроля свёртываемости крови Торвел - [Управление] "));
}

TEST(MainWindow, StartingAStudyWithoutAnAnalyserSaysSoAndStaysIdle) {
    Fixture f;
    MainWindow& w = f.window;
    qputenv("TORVEL_PORT_1", f.dir.filePath(QStringLiteral("no-analyser")).toLocal8Bit());
    QAction* start = w.action(QStringLiteral("Action_Start_Issll_1"));
    ASSERT_TRUE(start->isEnabled()) << "a study can be started from the menu";
    start->trigger();
    EXPECT_EQ(w.pages()->currentWidget()->objectName(), QStringLiteral("TabSheet_New_Issl_1"));
    EXPECT_EQ(w.windowTitle(),
              QStringLiteral("Программа контроля свёртываемости крови Торвел - [Новое исследование 1] "));
    ASSERT_FALSE(f.answers.shown.isEmpty());
    EXPECT_TRUE(f.answers.shown.last().startsWith(QStringLiteral("Критическая ошибка!|")))
        << f.answers.shown.last().toStdString();
    auto* button = w.findChild<QPushButton*>(QStringLiteral("BB_Start_Sbor_1"));
    EXPECT_TRUE(!button->isHidden() && button->isEnabled()) << "the start can be tried again";
    EXPECT_TRUE(start->isEnabled());
    qunsetenv("TORVEL_PORT_1");
}

TEST(MainWindow, MenusCarryEveryActionKeyAndSeparator) {
    Fixture f;
    MainWindow& w = f.window;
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

// Copy and merge run off the window's thread and end with their messages; the lists follow a merge.
TEST(MainWindow, CopiesAndMergesTheDatabaseFromTheFileMenu) {
    Fixture f;
    auto& commands = f.window.databaseCommands();
    const auto waitForEnd = [&commands] {
        QEventLoop loop;
        QObject::connect(&commands, &DatabaseCommands::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        loop.exec();
    };
    const QString copy = f.dir.filePath(QStringLiteral("copy.db"));
    commands.chooseCopyTarget = [&] { return copy; };
    f.window.action(QStringLiteral("Action_Save_Base_As"))->trigger();
    EXPECT_EQ(f.answers.progressOpen, 1) << "the progress shows while the copy runs";
    waitForEnd();
    EXPECT_EQ(f.answers.progressOpen, 0);
    EXPECT_TRUE(f.answers.shownUnderProgress.isEmpty()) << "closed before the result is told";
    EXPECT_EQ(f.answers.progressTitles, QStringList(QStringLiteral("Сохранить копию базы данных как...")));
    ASSERT_EQ(f.answers.shown.size(), 1);
    EXPECT_EQ(f.answers.shown[0],
              QStringLiteral("Информация|Копия базы данных успешно сохранена вами в файле:\r") + copy);
    EXPECT_EQ(db::PatientRepository(*db::Database::open(copy, db::Database::Mode::ReadOnly)).count(), 30);

    const int studiesBefore = db::StudyRepository(*f.database).countAll();
    const QString source = f.dir.filePath(QStringLiteral("legacy_ok.mdb"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(TORVEL_FIXTURES "/access/legacy_ok.mdb"), source));
    commands.chooseMergeSource = [&] { return source; };
    f.window.action(QStringLiteral("Action_Add_New_Base"))->trigger();
    EXPECT_TRUE(commands.busy());
    EXPECT_EQ(f.answers.progressOpen, 1);
    waitForEnd();
    EXPECT_EQ(f.answers.progressOpen, 0);
    EXPECT_TRUE(f.answers.shownUnderProgress.isEmpty());
    ASSERT_EQ(f.answers.shown.size(), 2);
    // The seeded patients are the file's own: their twelve studies are new.
    EXPECT_TRUE(f.answers.shown[1].startsWith(QStringLiteral(
        "Информация|Добавление данных из новой базы успешно завершено!\rДобавлено новых пациентов: 0\r"
        "Добавлено новых исследований: 12\r")))
        << f.answers.shown[1].toStdString();
    auto* counter = f.window.findChild<QLabel*>(QStringLiteral("Label_Count_Labdata"));
    ASSERT_NE(counter, nullptr);
    EXPECT_EQ(counter->text(), QString::number(studiesBefore + 12));  // the page follows at once

    commands.chooseMergeSource = [&] { return copy + QStringLiteral("-not-there"); };
    f.window.action(QStringLiteral("Action_Add_New_Base"))->trigger();  // no such file: nothing happens
    EXPECT_FALSE(commands.busy());
    QFile garbage(f.dir.filePath(QStringLiteral("garbage.db")));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write(QByteArray(4096, 'x'));
    garbage.close();
    commands.chooseMergeSource = [&] { return garbage.fileName(); };
    f.window.action(QStringLiteral("Action_Add_New_Base"))->trigger();
    waitForEnd();
    EXPECT_EQ(f.answers.shown.last(),
              QStringLiteral("Критическая ошибка!|Структура файла не сообветствует базе данных ЛИРА-7!"));
}

TEST(StatusPanels, ClockTextsAndWidths) {
    Fixture f;
    MainWindow& w = f.window;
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

TEST(StatusPanels, TheLisPanelSaysTheQueueOrThatTheLinkIsOff) {
    struct Case {
        session::LisQueueState state;
        bool enabled;
        const char* text;
    };
    const Case cases[] = {
        {{12, 1, 0, {}}, true, "ЛИС: отправлено 12, в очереди 1, ошибок 0"},
        {{0, 0, 3, QStringLiteral("AE: неизвестный пациент")},
         true,
         "ЛИС: отправлено 0, в очереди 0, ошибок 3"},
        {{12, 1, 0, {}}, false, "ЛИС: выключена"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lisPanelText(c.state, c.enabled), QString::fromUtf8(c.text));
    }

    {
        Fixture f;
        EXPECT_EQ(f.window.status().lisPanel(), nullptr) << "no sender, no panel";
    }
    // With a sender: off by default; the counts once the link is switched on in "Управление"; read again
    // whenever the sender says its state changed.
    QTemporaryDir dir;
    Answers answers;
    SettingsFiles settings(ProgramFolder{dir.path().toStdString()});
    PasswordStore passwords(dir.filePath(QStringLiteral("passwords")));
    const auto database = testing::seededDatabase(dir.filePath(QStringLiteral("Torvel_Base.db")));
    session::LisSender lis(*database, settings.lis, QStringLiteral("test"));
    MainWindow w(settings, answers, passwords, {}, database.get(), &lis);
    EXPECT_EQ(w.context().lis, &lis);
    QLabel* panel = w.status().lisPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->isHidden());
    EXPECT_FALSE(panel->accessibleName().isEmpty());
    EXPECT_EQ(panel->text(), QStringLiteral("ЛИС: выключена"));
    auto* page = w.pages()->findChild<ControlPage*>();
    page->setAdministrator(true);
    page->lisBox()->findChild<QCheckBox*>(QStringLiteral("CheckBox_Lis_Enabled"))->setChecked(true);
    EXPECT_EQ(panel->text(), QStringLiteral("ЛИС: отправлено 0, в очереди 0, ошибок 0"));
    EXPECT_EQ(panel->toolTip(), panel->text()) << "no error: the hint is the whole text";
    w.show();
    QDir().mkpath(QStringLiteral(TORVEL_SCREENSHOTS));
    for (const int width : {1366, 1024}) {
        w.resize(width, 768);
        w.statusBar()->clearMessage();  // the panels, not the start-up message across them
        QApplication::processEvents();
        EXPECT_EQ(w.width(), width) << "the panel never widens the window";
        EXPECT_TRUE(w.statusBar()->grab().toImage().save(
            QStringLiteral(TORVEL_SCREENSHOTS "/status-lis-%1.png").arg(width)));
    }
    settings.lis.enabled = false;
    emit lis.stateChanged();
    EXPECT_EQ(panel->text(), QStringLiteral("ЛИС: выключена"));
}

// Renders every visible tab to a PNG under the build folder, for people to look at.
TEST(MainWindow, RendersEachVisibleTab) {
    Fixture f;
    MainWindow& w = f.window;
    w.context().window.setTwoAnalysers(true);
    w.show();
    const QString dir = QStringLiteral(TORVEL_SCREENSHOTS);
    QDir().mkpath(dir);
    for (const QSize size : {QSize(1366, 800), QSize(1024, 768)}) {
        w.resize(size);
        for (int i = 0; i < w.pages()->count(); ++i) {
            if (!w.pages()->isTabVisible(i)) {
                continue;
            }
            w.pages()->setCurrentIndex(i);
            // Every page fits a 1024×768 screen: no page may widen the window past it.
            EXPECT_EQ(w.width(), size.width()) << "tab " << i;
            const QImage shot = w.grab().toImage();
            EXPECT_FALSE(shot.isNull());
            EXPECT_TRUE(shot.save(
                QStringLiteral("%1/tab-%2-%3x%4.png").arg(dir).arg(i).arg(size.width()).arg(size.height())));
        }
    }
}

}  // namespace
}  // namespace torvel::app

namespace torvel::app {
namespace {

TEST(StartupAndExit, FirstStartAndFirstExitCreateTheFiles) {
    Fixture f;
    EXPECT_EQ(
        f.window.status().panel(6)->text(),
        QStringLiteral(
            "Внимание! Конфигурационный файл НЕ найден! Установлены значения параметров по умолчанию!"));
    EXPECT_TRUE(f.exists("Torvel_Alias_Names.ini"));  // saved at start-up
    EXPECT_FALSE(f.exists("Torvel_Conf.ini"));

    f.answers.yes = false;  // "&Нет": nothing is written, the window stays
    EXPECT_FALSE(f.window.close());
    EXPECT_EQ(f.answers.exitQuestion, QStringLiteral("Вы уверены, что хотите закрыть программу?"));
    EXPECT_FALSE(f.exists("Torvel_Conf.ini"));

    f.answers.yes = true;
    EXPECT_TRUE(f.window.close());
    for (const char* name : {"Torvel_Conf.ini", "Zak.ini", "TCP_Conf.ini"}) {
        EXPECT_TRUE(f.exists(name)) << name;
    }
    const auto conf = IniFile::load(f.dir.filePath(QStringLiteral("Torvel_Conf.ini")).toStdString());
    ASSERT_TRUE(conf.has_value());
    EXPECT_EQ(conf->readInteger("Time", "Time_Issl_2", 0), 70);
    EXPECT_EQ(conf->readInteger("Calc_Param", "Level_Tg", 0), 50);  // the value without a file
    EXPECT_EQ(conf->readInteger("Window", "WindowState", -1), 0);
}

TEST(StartupAndExit, LegacyFilesAreReadAndTheirForeignSectionKept) {
    QTemporaryDir dir;
    for (const char* name : {"Torvel_Conf.ini", "Zak.ini", "TCP_Conf.ini", "Torvel_Alias_Names.ini"}) {
        ASSERT_TRUE(QFile::copy(QStringLiteral(TORVEL_FIXTURES "/ini/legacy/") + QString::fromLatin1(name),
                                dir.filePath(QString::fromLatin1(name))));
        QFile(dir.filePath(QString::fromLatin1(name)))
            .setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    Answers answers;
    SettingsFiles settings(ProgramFolder{dir.path().toStdString()});
    PasswordStore passwords(dir.filePath(QStringLiteral("passwords")));
    {
        MainWindow w(settings, answers, passwords, {});
        EXPECT_EQ(
            w.status().panel(6)->text(),
            QStringLiteral(
                "Конфигурационный файл найден! Установлены последние использовавшиеся значения параметров!"));
        EXPECT_EQ(settings.conf.value("Calc_Param", "Level_Tg"), 45);
        EXPECT_EQ(settings.zak.EdF, 2795);
        EXPECT_EQ(settings.names.row(10).designation, "ИКД*");
        w.showMaximized();
        EXPECT_TRUE(w.close());
    }
    const auto conf = IniFile::load(dir.filePath(QStringLiteral("Torvel_Conf.ini")).toStdString());
    ASSERT_TRUE(conf.has_value());
    EXPECT_EQ(conf->value("Примечание", "Автор"), "Лаборатория гемостаза");
    EXPECT_EQ(conf->readInteger("Window", "WindowState", 0), 1);
    EXPECT_EQ(conf->readInteger("Com_Port", "Number_Port_1", 0), 4);
}

// A settings file that is a folder, cannot be decoded, or was made read-only
// is left exactly as it is; a UTF-16 file is read, and written back readable.
TEST(StartupAndExit, SettingsFilesAreNeverDamagedByWritingThemBack) {
    QTemporaryDir dir;
    const auto file = [&](const char* name) { return dir.filePath(QString::fromLatin1(name)); };
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Torvel_Conf.ini")));
    const QByteArray noText("k\0=\0v\0\n\0", 8);  // UTF-16 without its byte-order mark
    QFile zak(file("Zak.ini"));
    ASSERT_TRUE(zak.open(QIODevice::WriteOnly));
    zak.write(noText);
    zak.close();
    QFile tcp(file("TCP_Conf.ini"));
    ASSERT_TRUE(tcp.open(QIODevice::WriteOnly));
    tcp.write("[TCP]\r\nAddress=10.0.0.7\r\n");
    tcp.close();
    tcp.setPermissions(QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    // UTF-16 LE with its mark, as some editors save.
    {
        QFile n(file("Torvel_Alias_Names.ini"));
        ASSERT_TRUE(n.open(QIODevice::WriteOnly));
        const QString text = QStringLiteral("[Col_2]\r\nRow_10=ИКД*\r\n");
        n.write("\xFF\xFE", 2);
        n.write(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    }

    Answers answers;
    SettingsFiles settings(ProgramFolder{dir.path().toStdString()});
    PasswordStore passwords(dir.filePath(QStringLiteral("passwords")));
    {
        MainWindow w(settings, answers, passwords, {});
        EXPECT_TRUE(w.status().panel(6)->text().contains(QStringLiteral("оставлен без изменений")))
            << w.status().panel(6)->text().toStdString();
        EXPECT_EQ(settings.names.row(10).designation, "ИКД*");
        EXPECT_TRUE(w.close());
    }
    EXPECT_TRUE(QFileInfo(file("Torvel_Conf.ini")).isDir());
    QFile z(file("Zak.ini"));
    ASSERT_TRUE(z.open(QIODevice::ReadOnly));
    EXPECT_EQ(z.readAll(), noText);
    QFile t(file("TCP_Conf.ini"));
    ASSERT_TRUE(t.open(QIODevice::ReadOnly));
    EXPECT_EQ(t.readAll(), QByteArray("[TCP]\r\nAddress=10.0.0.7\r\n"));
    const auto back = IniFile::load(file("Torvel_Alias_Names.ini").toStdString());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->value("Col_2", "Row_10"), "ИКД*");
}

TEST(StartupAndExit, MalformedZakDoesNotStopStartUp) {
    QTemporaryDir dir;
    ASSERT_TRUE(QFile::copy(QStringLiteral(TORVEL_FIXTURES "/ini/malformed/Zak.ini"),
                            dir.filePath(QStringLiteral("Zak.ini"))));
    Answers answers;
    SettingsFiles settings(ProgramFolder{dir.path().toStdString()});
    PasswordStore passwords(dir.filePath(QStringLiteral("passwords")));
    MainWindow w(settings, answers, passwords, {});
    EXPECT_EQ(settings.zak, ZakSettings{});
    EXPECT_TRUE(w.status().panel(6)->text().startsWith(QStringLiteral("Zak.ini")));
}

}  // namespace
}  // namespace torvel::app

namespace torvel::app {
namespace {

TEST(Login, EmptyPasswordOnANewInstallationMakesTheLoginCopy) {
    Fixture f;
    f.window.runLogin();
    EXPECT_EQ(f.loginCopies, 1);
    EXPECT_TRUE(f.answers.shown.isEmpty());
    EXPECT_TRUE(f.window.action(QStringLiteral("Action_User"))->isChecked());
    EXPECT_FALSE(f.window.action(QStringLiteral("Action_admin"))->isChecked());
}

TEST(Login, WrongPasswordEndsTheProgramThreeSecondsLaterWithoutTheQuestion) {
    Fixture f;
    f.window.show();
    f.answers.login = QStringLiteral("guess");
    f.window.runLogin();
    EXPECT_EQ(f.answers.shown,
              QStringList{QStringLiteral(
                  "Ошибка проверки пароля!|Введённый пароль не верен!\rДоступ к программе закрыт!")});
    EXPECT_TRUE(f.window.isVisible());
    ASSERT_TRUE(torvel::testing::waitFor([&] { return !f.window.isVisible(); }, 10000));
    EXPECT_FALSE(f.window.isVisible());
    EXPECT_EQ(f.answers.asked, 0);
    EXPECT_TRUE(f.exists("Torvel_Conf.ini"));  // the exit steps ran
    EXPECT_EQ(f.loginCopies, 0);
}

TEST(Login, DamagedPasswordFileIsAnErrorAndARefusal) {
    Fixture f;
    QFile bad(f.dir.filePath(QStringLiteral("passwords")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("PASSWORD=plain text\n");
    bad.close();
    f.window.show();
    f.window.runLogin();
    ASSERT_EQ(f.answers.shown.size(), 1);
    EXPECT_TRUE(f.answers.shown[0].startsWith(QStringLiteral("Ошибка проверки пароля!|")));
    ASSERT_TRUE(torvel::testing::waitFor([&] { return !f.window.isVisible(); }, 10000));
    EXPECT_FALSE(f.window.isVisible());
    EXPECT_EQ(f.loginCopies, 0);
}

TEST(Modes, AdministratorModeTogglesAndTheUserModeReversesIt) {
    Fixture f;
    QList<bool> modes;
    f.window.onModeChanged([&](bool admin) { modes << admin; });
    ASSERT_TRUE(f.passwords.set(PasswordStore::Which::Admin, QStringLiteral("boss"), QDate(2026, 1, 1)));
    f.answers.admin = QStringLiteral("no");
    f.window.action(QStringLiteral("Action_admin"))->trigger();
    EXPECT_FALSE(f.window.action(QStringLiteral("Action_admin"))->isChecked());
    f.answers.admin = QStringLiteral("boss");
    f.window.action(QStringLiteral("Action_admin"))->trigger();
    EXPECT_TRUE(f.window.action(QStringLiteral("Action_admin"))->isChecked());
    EXPECT_FALSE(f.window.action(QStringLiteral("Action_User"))->isChecked());
    f.window.action(QStringLiteral("Action_User"))->trigger();
    EXPECT_FALSE(f.window.action(QStringLiteral("Action_admin"))->isChecked());
    EXPECT_TRUE(f.window.action(QStringLiteral("Action_User"))->isChecked());
    EXPECT_EQ(modes, (QList<bool>{true, false}));  // a refused password changes nothing

    f.answers.change = {QString(), QStringLiteral("new"), QStringLiteral("new")};
    f.window.action(QStringLiteral("Action_Change_Pass"))->trigger();  // the first program password
    EXPECT_TRUE(f.answers.changed);
    EXPECT_TRUE(f.passwords.verify(PasswordStore::Which::Program, QStringLiteral("new")));
}

}  // namespace
}  // namespace torvel::app

#include <QApplication>
#include <QPushButton>
#include <QSpinBox>
#include <QWheelEvent>

#include "app/pages/control_page.h"

namespace torvel::app {
namespace {

// Scrolling over the page must not change a setting the user never clicked.
TEST(ControlPage, TheWheelChangesOnlyAFocusedControl) {
    Fixture f;
    f.window.show();
    f.window.pages()->setCurrentIndex(5);
    auto* time = f.window.findChild<QSpinBox*>(QStringLiteral("UpDown_Time_Issl_1"));
    ASSERT_NE(time, nullptr);
    const int before = time->value();
    const auto wheel = [](QWidget* w) {
        QWheelEvent e(QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(w, &e);
    };
    wheel(time);
    EXPECT_EQ(time->value(), before);
    EXPECT_FALSE(time->hasFocus());
    EXPECT_EQ(time->focusPolicy(), Qt::StrongFocus);
    QApplication::setActiveWindow(&f.window);
    time->setFocus();
    if (time->hasFocus()) {  // the offscreen platform gives focus to an active window
        wheel(time);
        EXPECT_NE(time->value(), before);
    }
    // The ports say which device their number stands for.
    EXPECT_TRUE(f.window.findChild<QLabel*>(QStringLiteral("Label_Device_Port_1"))
                    ->text()
                    .startsWith(QStringLiteral("/dev/")));
    f.window.status().setMessage(QString(300, QLatin1Char('x')));
    EXPECT_EQ(f.window.status().panel(6)->toolTip().size(), 300);
}

TEST(ControlPage, HoldsTheSettingsAndFollowsTheMode) {
    Fixture f;
    ControlPage* page = f.window.pages()->findChild<ControlPage*>();
    ASSERT_NE(page, nullptr);
    auto* tg = page->findChild<QSpinBox*>(QStringLiteral("UpDown_Level_Tg"));
    ASSERT_NE(tg, nullptr);
    EXPECT_EQ(tg->value(), 50);
    EXPECT_TRUE(tg->isReadOnly());  // user mode
    EXPECT_FALSE(page->namesGrid()->isEnabled());
    ASSERT_TRUE(f.passwords.set(PasswordStore::Which::Admin, QStringLiteral("boss"), QDate(2026, 1, 1)));
    f.answers.admin = QStringLiteral("boss");
    f.window.action(QStringLiteral("Action_admin"))->trigger();
    EXPECT_FALSE(tg->isReadOnly());
    EXPECT_TRUE(page->namesGrid()->isEnabled());
    tg->setValue(40);
    EXPECT_EQ(page->indicatorSettings().slopeRatioPercent, 40);

    // The names table: an edit, "Отменить" brings the saved text back; an edit kept at exit is saved.
    page->namesGrid()->item(3, 1)->setText(QStringLiteral("ИКК-2"));
    page->cancelNames();
    EXPECT_EQ(page->namesGrid()->item(3, 1)->text(), QStringLiteral("ИКК"));
    page->namesGrid()->item(3, 1)->setText(QStringLiteral("ИКК-3"));
    EXPECT_TRUE(f.window.close());
    const auto conf = IniFile::load(f.dir.filePath(QStringLiteral("Torvel_Conf.ini")).toStdString());
    ASSERT_TRUE(conf.has_value());
    EXPECT_EQ(conf->readInteger("Calc_Param", "Level_Tg", 0), 40);
    const auto names = IniFile::load(f.dir.filePath(QStringLiteral("Torvel_Alias_Names.ini")).toStdString());
    ASSERT_TRUE(names.has_value());
    EXPECT_EQ(names->value("Col_2", "Row_4"), "ИКК-3");
}

TEST(ControlPage, RestoreThenCancelKeepsTheRestoredSettings) {
    Fixture f;
    ControlPage* page = f.window.pages()->findChild<ControlPage*>();
    page->findChild<QSpinBox*>(QStringLiteral("UpDown_A2"))->setValue(150);
    page->namesGrid()->item(0, 0)->setText(QStringLiteral("Изменено"));
    page->saveNames();
    page->restoreDefaults();
    EXPECT_EQ(page->namesGrid()->item(0, 0)->text(), QStringLiteral("Начальный показатель"));
    page->cancelNames();
    EXPECT_EQ(page->namesGrid()->item(0, 0)->text(), QStringLiteral("Изменено"));  // the saved text returns
    EXPECT_EQ(page->findChild<QSpinBox*>(QStringLiteral("UpDown_A2"))->value(),
              100);  // the restored value stays
    EXPECT_EQ(f.window.status().panel(6)->text(),
              QStringLiteral(
                  "Файл алиасных имён найден! Установлены последние использовавшиеся значения параметров!"));
}

}  // namespace
}  // namespace torvel::app

#include <QPushButton>

#include "../support/sim_process.h"
#include "session/link_hub.h"

namespace torvel::app {
namespace {

TEST(ControlPage, ResettingTheSettingsRestoresTheCalibrationFields) {
    Fixture f;
    QWidget* calibration = f.window.pages()->widget(3);
    auto* frequency = calibration->findChild<QSpinBox*>(QStringLiteral("EdF"));
    auto* level = calibration->findChild<QSpinBox*>(QStringLiteral("EdR"));
    ASSERT_NE(frequency, nullptr);
    frequency->setValue(3100);
    level->setValue(120);
    EXPECT_EQ(f.settings.zak.EdF, 3100);
    f.window.pages()
        ->findChild<ControlPage*>()
        ->findChild<QPushButton*>(QStringLiteral("Button_Sbros"))
        ->click();
    EXPECT_EQ(f.answers.shown.back(), QStringLiteral("Критическая ошибка!|    прибор    \r\nне подключен"));
    EXPECT_EQ(frequency->value(), 2780) << "in every case the fields take their start-up values";
    EXPECT_EQ(level->value(), 65);
}

TEST(ControlPage, PortButtonsOpenAndCloseThroughTheLinks) {
    Fixture f;
    const QString pty = f.dir.filePath(QStringLiteral("analyser"));
    torvel::testing::SimProcess sim(
        {"--pty", pty.toStdString(), "--log", f.dir.filePath("sim.log").toStdString()});
    ASSERT_TRUE(sim.ready());
    qputenv("TORVEL_PORT_1", pty.toLocal8Bit());
    qputenv("TORVEL_PORT_7", f.dir.filePath(QStringLiteral("nothing")).toLocal8Bit());
    ControlPage* page = f.window.pages()->findChild<ControlPage*>();
    auto* open = page->findChild<QPushButton*>(QStringLiteral("Button_Open_Port_1"));
    auto* close = page->findChild<QPushButton*>(QStringLiteral("Button_Close_Port_1"));
    auto* save = page->findChild<QPushButton*>(QStringLiteral("Button_Save_Nastr"));
    save->click();  // no link: the message, nothing sent
    EXPECT_EQ(f.answers.shown.back(), QStringLiteral("Критическая ошибка!|    прибор    \r\nне подключен"));
    EXPECT_TRUE(page->findChild<QPushButton*>(QStringLiteral("Button1"))->isHidden());  // user mode
    open->click();
    EXPECT_EQ(f.window.status().panel(6)->text(), QStringLiteral("Соединен с портом: COM1"));
    EXPECT_FALSE(open->isEnabled());
    EXPECT_TRUE(close->isEnabled());
    const auto simLogLines = [&] { return torvel::testing::readSimLog(f.dir.filePath("sim.log")).size(); };
    ASSERT_TRUE(torvel::testing::waitFor([&] { return simLogLines() == 2; }, 10000));  // "LED=1" and "Heat=1"
    save->click();
    ASSERT_TRUE(torvel::testing::waitFor([&] { return simLogLines() == 3; }, 10000));
    close->click();
    EXPECT_EQ(f.window.status().panel(6)->text(), QStringLiteral("Отключен порт: COM1"));
    EXPECT_TRUE(open->isEnabled());
    const auto log = torvel::testing::readSimLog(f.dir.filePath("sim.log"));
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].text, "LED=1");
    EXPECT_EQ(log[1].text, "Heat=1");
    EXPECT_EQ(log[2].text, "SAVESET");

    page->findChild<QSpinBox*>(QStringLiteral("UpDown_Number_Port_1"))->setValue(7);
    open->click();
    EXPECT_EQ(f.answers.shown.back(), QStringLiteral("Критическая ошибка!|Ошибка открытия порта: COM7!"));
    EXPECT_TRUE(open->isEnabled());
    qunsetenv("TORVEL_PORT_1");
    qunsetenv("TORVEL_PORT_7");
}

}  // namespace
}  // namespace torvel::app

#include <QTextBrowser>

namespace torvel::app {
namespace {

TEST(Appearance, StyleCommandsAreARadioPairAndHelpPagesOpen) {
    Fixture f;
    QAction* std = f.window.action(QStringLiteral("StdStyleActn"));
    QAction* xp = f.window.action(QStringLiteral("XPStyleActn"));
    EXPECT_TRUE(xp->isChecked());
    EXPECT_TRUE(f.window.action(QStringLiteral("MenuShadowAction"))->isChecked());
    std->trigger();
    EXPECT_TRUE(std->isChecked());
    EXPECT_FALSE(xp->isChecked());
    xp->trigger();
    EXPECT_FALSE(std->isChecked());

    f.window.action(QStringLiteral("Action_Help_Full"))->trigger();
    auto* browser = f.window.findChild<QTextBrowser*>(QStringLiteral("HelpBrowser"));
    ASSERT_NE(browser, nullptr);
    EXPECT_TRUE(browser->toPlainText().contains(QStringLiteral("Подключение анализатора")));
}

}  // namespace
}  // namespace torvel::app
