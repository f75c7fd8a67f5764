// Scripted answers to every question the window asks, and a database to show.
#pragma once

#include <QStringList>

#include <memory>

#include "app/prompts.h"
#include "db/database.h"

namespace torvel::app {

// Scripted answers to every question of the window.
struct Answers final : Prompts {
    bool confirmExit(QWidget*, const QString& question) override {
        ++asked;
        exitQuestion = question;
        return yes;
    }
    bool askYesNo(const QString& c, const QString& t) override {
        questions << c + "|" + t;
        return yesToQuestions;
    }
    // The progress windows: their titles, how many are open, and what was told while one was.
    struct OpenProgress final : Progress {
        explicit OpenProgress(Answers& a) : answers(a) { ++answers.progressOpen; }
        ~OpenProgress() override { --answers.progressOpen; }
        OpenProgress(const OpenProgress&) = delete;
        OpenProgress& operator=(const OpenProgress&) = delete;
        void setProgress(int, int) override {}
        Answers& answers;
    };
    std::unique_ptr<Progress> showProgress(const QString& title, const QString&) override {
        progressTitles << title;
        return std::make_unique<OpenProgress>(*this);
    }
    std::optional<QString> askLoginPassword(QWidget*) override { return login; }
    std::optional<QString> askAdminPassword(QWidget*) override { return admin; }
    void changePassword(
        QWidget*, const std::function<bool(const QString&, const QString&, const QString&)>& f) override {
        changed = f(change[0], change[1], change[2]);
    }
    void askLater(const QString& t, std::function<void()> onYes) override {
        shown << t;
        if (yesAtOnce) {
            onYes();
        } else {
            later = std::move(onYes);
        }
    }
    QString askSaveFile(QWidget*, const QString& title, const QString&, const QString&) override {
        return nextFile(title);
    }
    QString askOpenFile(QWidget*, const QString& title, const QString&) override { return nextFile(title); }
    QString nextFile(const QString& title) {
        fileTitles << title;
        return files.isEmpty() ? QString() : files.takeFirst();
    }
    void showError(const QString& c, const QString& t) override { tell(c + "|" + t); }
    void showInformation(const QString& c, const QString& t) override { tell(c + "|" + t); }
    void showMessage(const QString& t) override { tell(t); }
    void tell(const QString& text) {
        shown << text;
        if (progressOpen > 0) {
            shownUnderProgress << text;
        }
    }
    void modeChanged(bool) override {}

    bool yes = true;
    QString exitQuestion;
    // askYesNo: the questions asked ("caption|text") and the answer given to each.
    QStringList questions;
    bool yesToQuestions = true;
    QStringList progressTitles;
    int progressOpen = 0;
    QStringList shownUnderProgress;
    // askLater: answered "ДА" at once, or kept in `later` for the test to answer.
    bool yesAtOnce = true;
    // The files the file dialogs pick, in turn (none left: cancelled), and the dialogs' titles.
    QStringList files;
    QStringList fileTitles;
    std::function<void()> later;
    int asked = 0;
    std::optional<QString> login = QString();
    std::optional<QString> admin = QString();
    QStringList change;
    bool changed = false;
    QStringList shown;
};

namespace testing {

// A database with about thirty patients (Russian names in mixed case, with and
// without diagnoses and notes) and a few studies each.
std::unique_ptr<db::Database> seededDatabase(const db::DatabaseAddress& address);
inline std::unique_ptr<db::Database> seededDatabase(const QString& file) {
    return seededDatabase(db::DatabaseAddress::sqlite(file));
}

}  // namespace testing
}  // namespace torvel::app
