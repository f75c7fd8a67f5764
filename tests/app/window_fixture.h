// A main window on a fresh program folder with a seeded database of a few patients.
#pragma once

#include <QFile>
#include <QTemporaryDir>

#include <memory>

#include "answers.h"
#include "app/main_window.h"

namespace torvel::app::testing {

struct Fixture {
    Fixture()
        : settings(ProgramFolder{dir.path().toStdString()}),
          passwords(dir.filePath(QStringLiteral("passwords"))),
          database(seededDatabase(dir.filePath(QStringLiteral("Torvel_Base.db")))),
          window(
              settings, answers, passwords, [this] { ++loginCopies; }, database.get()) {}
    QTemporaryDir dir;
    Answers answers;
    SettingsFiles settings;
    PasswordStore passwords;
    std::unique_ptr<db::Database> database;
    int loginCopies = 0;
    MainWindow window;
    [[nodiscard]] bool exists(const char* name) const {
        return QFile::exists(dir.filePath(QString::fromLatin1(name)));
    }
};

}  // namespace torvel::app::testing
