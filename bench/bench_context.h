// What the window benchmarks give their pages: questions answered at once, messages dropped, and the
// services and shared state of a page on a fresh program folder and database.
#pragma once

#include <QTemporaryDir>

#include <memory>

#include "app/app_context.h"
#include "app/prompts.h"
#include "app/run_hooks.h"
#include "db/database.h"
#include "session/link_hub.h"
#include "session/settings_files.h"

namespace torvel::bench {

// Every question answered at once, every message dropped.
struct QuietPrompts final : torvel::app::Prompts {
    bool confirmExit(QWidget*, const QString&) override { return true; }
    bool askYesNo(const QString&, const QString&) override { return true; }
    struct NoProgress final : torvel::app::Progress {
        void setProgress(int, int) override {}
    };
    std::unique_ptr<torvel::app::Progress> showProgress(const QString&, const QString&) override {
        return std::make_unique<NoProgress>();
    }
    std::optional<QString> askLoginPassword(QWidget*) override { return QString(); }
    std::optional<QString> askAdminPassword(QWidget*) override { return QString(); }
    void changePassword(QWidget*,
                        const std::function<bool(const QString&, const QString&, const QString&)>&) override {
    }
    void askLater(const QString&, std::function<void()> yes) override { yes(); }
    QString askSaveFile(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString askOpenFile(QWidget*, const QString&, const QString&) override { return {}; }
    void showError(const QString&, const QString&) override {}
    void showInformation(const QString&, const QString&) override {}
    void showMessage(const QString&) override {}
    void modeChanged(bool) override {}
};

// The window's hooks on the runs, with every new-study question answered "start".
inline app::RunHooks startingHooks(app::AppContext& context) {
    return app::windowRunHooks(context, [](const app::Analyser&) {
        return acquisition::NewStudyDecision{acquisition::NewStudyDecision::Kind::Start, 0};
    });
}

struct PageContext {
    PageContext()
        : settings(ProgramFolder{dir.path().toStdString()}),
          database(db::Database::open(dir.filePath(QStringLiteral("Torvel_Base.db")))),
          links(prompts, [](const QString&) {}),
          context{settings, prompts, database.get(), links, mode, patient, study, shown, window, {}} {}

    QTemporaryDir dir;
    app::SettingsFiles settings;
    QuietPrompts prompts;
    std::unique_ptr<db::Database> database;
    app::LinkHub links;
    app::Mode mode;
    app::CurrentPatient patient;
    app::CurrentStudy study;
    app::ShownStudies shown;
    app::WindowState window;
    app::AppContext context;
};

}  // namespace torvel::bench
