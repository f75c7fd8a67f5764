// The main window: a thin frame of menus, tool bar, ten tab pages and the
// status bar. Each page is its own widget; later pages replace the placeholders.
#pragma once

#include <QHash>
#include <QMainWindow>
#include <QTabWidget>

#include <memory>

#include "app/prompts.h"
#include "app/settings_files.h"
#include "app/status_panels.h"

namespace torvel::app {

// The ten pages in tab order.
enum class Page {
    Patients,
    Studies,
    Charts,
    Calibration1,
    NewStudy1,
    Control,
    Norms,
    Calibration2,
    NewStudy2,
    Combined
};

class MainWindow : public QMainWindow {
  public:
    // Start-up reads the settings files of `settings` and shows the result in
    // status panel 6; exit asks through `prompts` and writes them back.
    MainWindow(SettingsFiles& settings, Prompts& prompts, QWidget* parent = nullptr);

    // Shows the window as the settings say (maximised, or with the stored size).
    void showAsStored();
    // The failed login closes the program without the question.
    void closeWithoutAsking();

    [[nodiscard]] QTabWidget* pages() const { return pages_; }
    [[nodiscard]] QAction* action(const QString& name) const { return actions_.value(name); }
    [[nodiscard]] StatusPanels& status() const { return *status_; }

    // Tabs 7, 8 and 9 are shown only with two analysers.
    void setTwoAnalysers(bool two);
    // "Программа контроля свёртываемости крови Торвел - " + what is shown.
    void setCaption(const QString& shown);

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void onPageChanged(int index);

    SettingsFiles& settings_;
    Prompts& prompts_;
    bool closeWithoutAsking_ = false;
    bool fileExisted_ = false;

    QTabWidget* pages_ = nullptr;
    QHash<QString, QAction*> actions_;
    std::unique_ptr<StatusPanels> status_;
};

}  // namespace torvel::app
