// A page on its own: the services and shared state a page is given, on a
// fresh program folder and database, without the main window. The database is
// a file, or with TORVEL_PAGE_BACKEND=server a database of its own on the test
// run's server (tests/CMakeLists.txt registers the page tests a second time so).
#pragma once

#include <QAction>
#include <QApplication>
#include <QHash>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

#include "answers.h"
#include "app/app_context.h"
#include "session/link_hub.h"
#include "session/settings_files.h"
#include "tests/support/pg_server.h"

namespace torvel::app::testing {

enum class Backend { File, Server };
// The back-end of this run's pages: TORVEL_PAGE_BACKEND=server, else a file.
[[nodiscard]] Backend pageBackend();

struct PageContext {
    PageContext() : PageContext(pageBackend()) {}
    explicit PageContext(Backend backend)
        : settings(ProgramFolder{dir.path().toStdString()}),
          server(backend == Backend::Server ? std::make_unique<torvel::testing::ServerDatabase>() : nullptr),
          database(seededDatabase(
              server ? server->address()
                     : db::DatabaseAddress::sqlite(dir.filePath(QStringLiteral("Torvel_Base.db"))))),
          links(answers, [](const QString&) {}),
          context{settings,       answers,
                  database.get(), links,
                  mode,           patient,
                  study,          shown,
                  window,         [this](const char* name) { return actionNamed(name); }} {}

    QAction* actionNamed(const char* name) {
        auto& a = actions[QString::fromLatin1(name)];
        if (a == nullptr) {
            a = new QAction(QString::fromLatin1(name), &owner);
            a->setObjectName(QString::fromLatin1(name));
            a->setEnabled(false);
        }
        return a;
    }

    QTemporaryDir dir;
    Answers answers;
    SettingsFiles settings;
    std::unique_ptr<torvel::testing::ServerDatabase> server;  // outlives the database's connection
    std::unique_ptr<db::Database> database;
    LinkHub links;
    Mode mode;
    CurrentPatient patient;
    CurrentStudy study;
    ShownStudies shown;
    WindowState window;
    QObject owner;
    QHash<QString, QAction*> actions;
    AppContext context;
};

// Types `text` into a widget key by key, as a keyboard does (any alphabet).
inline void typeText(QWidget* target, const QString& text) {
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(target, &release);
    }
}

// Runs `act` on the next modal dialog that opens (waiting for it), then lets `open` return.
inline void onNextDialog(const std::function<void(QWidget*)>& act) {
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, act] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            poll->stop();
            poll->deleteLater();
            act(dialog);
        }
    });
    poll->start(5);
}

}  // namespace torvel::app::testing
