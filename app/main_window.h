// The main window: a thin frame of menus, tool bar, ten tab pages and the
// status bar. Each page is its own widget; later pages replace the placeholders.
#pragma once

#include <QHash>
#include <QMainWindow>
#include <QTabWidget>

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "app/app_context.h"
#include "app/pages/page_table.h"
#include "app/prompts.h"
#include "app/status_panels.h"
#include "session/access.h"
#include "session/password_store.h"
#include "session/settings_files.h"

namespace torvel::db {
class Database;
}

namespace torvel::app {

// The window's place on the screen: `wanted` (no larger than `available` less the
// window frame, nor smaller than `minimum`) centred in `available`, its top-left corner
// never off it, so the menus and title stay reachable.
[[nodiscard]] QRect fitWindowGeometry(const QSize& wanted, const QSize& minimum, const QRect& available,
                                      const QMargins& frame = {});

class MainWindow : public QMainWindow {
  public:
    // Start-up reads the settings files of `settings` and shows the result in
    // status panel 6; exit asks through `prompts` and writes them back.
    // The pages that need the database get `database`; without one they say so. `lis` sends the
    // studies to the laboratory information system (nothing without a database).
    MainWindow(SettingsFiles& settings, Prompts& prompts, PasswordStore& passwords,
               std::function<void()> loginCopy, db::Database* database = nullptr, LisSender* lis = nullptr,
               QWidget* parent = nullptr);

    // The login runs `delayMs` after this call (4 s after start-up); a failed one
    // ends the program 3 s later through the exit steps, without the question.
    void scheduleLogin(int delayMs);
    void runLogin();
    [[nodiscard]] const Access& access() const { return access_; }
    // Controls of the mode table follow administrator mode through this.
    void onModeChanged(std::function<void(bool administrator)> listener) {
        connect(&mode_, &Mode::changed, this, std::move(listener));
    }
    [[nodiscard]] AppContext& context() { return *context_; }

    ~MainWindow() override;

    // Shows the window as the settings say (maximised, or with the stored size),
    // fitted to `available` (the screen's available area; default: the primary screen's).
    void showAsStored();
    void showAsStored(const QRect& available);
    // The failed login closes the program without the question.
    void closeWithoutAsking();

    [[nodiscard]] QTabWidget* pages() const { return pages_; }
    [[nodiscard]] QAction* action(const QString& name) const { return actions_.value(name); }
    [[nodiscard]] StatusPanels& status() const { return *status_; }
    [[nodiscard]] class LinkHub& links() const { return *links_; }
    [[nodiscard]] class DatabaseCommands& databaseCommands() const { return *databaseCommands_; }

    // Tabs 7, 8 and 9 are shown only with two analysers (the pages follow WindowState::analysersChanged).
    void setTwoAnalysers(bool two);
    // "Программа контроля свёртываемости крови Торвел - " + what is shown.
    void setCaption(const QString& shown);

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void onPageChanged(int index);
    // The window's analysers from the settings ([Analysers]); without a count, analysers 1 and 2.
    // Gives back the notices of values that fell back.
    std::vector<std::string> readAnalysers();
    void buildPages(db::Database* database, LisSender* lis);

    // Messages of the access rules go to the prompts; the mode to the window.
    class AccessBridge final : public AccessUi {
      public:
        explicit AccessBridge(MainWindow& w) : w_(w) {}
        void showError(const QString& c, const QString& t) override { w_.prompts_.showError(c, t); }
        void showInformation(const QString& c, const QString& t) override {
            w_.prompts_.showInformation(c, t);
        }
        void showMessage(const QString& t) override { w_.prompts_.showMessage(t); }
        void modeChanged(bool administrator) override { w_.applyMode(administrator); }

      private:
        MainWindow& w_;
    };
    void applyMode(bool administrator);
    void syncModeChecks();
    void setUpAccessActions();

    SettingsFiles& settings_;
    Prompts& prompts_;
    PasswordStore& passwords_;
    std::function<void()> loginCopy_;
    AccessBridge bridge_{*this};
    Access access_;
    Mode mode_;
    CurrentPatient patient_;
    CurrentStudy study_;
    ShownStudies shown_;
    WindowState windowState_;
    std::unique_ptr<AppContext> context_;
    bool closeWithoutAsking_ = false;
    bool fileExisted_ = false;
    // The page that named the caption since the last change of page (see onPageChanged).
    QWidget* captionPage_ = nullptr;

    std::vector<Analyser> analysers_;
    int fixedAnalyserCount_ = 0;  // [Analysers] Count; 0: one or two, as the user chooses
    std::vector<WindowPage> tabs_;
    QTabWidget* pages_ = nullptr;
    class DatabaseCommands* databaseCommands_ = nullptr;
    // The runs outlive the links they listen to.
    std::unique_ptr<class StudyRunSet> runs_;
    std::vector<std::unique_ptr<class Calibration>> calibrations_;
    std::unique_ptr<class LinkHub> links_;
    QHash<QString, QAction*> actions_;
    std::unique_ptr<StatusPanels> status_;
};

}  // namespace torvel::app
