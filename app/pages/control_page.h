// The "Управление" page: the names table, the calculation and study settings,
// the ports, the Wi-Fi fields, the number of analysers and the link to the LIS. Its controls hold the
// settings while the program runs (they are read from and written to SettingsFiles).
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QWidget>

#include <functional>
#include <vector>

#include "app/app_context.h"
#include "app/pages/lis_settings_box.h"
#include "core/indicator_settings.h"
#include "device/command_router.h"

namespace torvel::app {

class ControlPage : public QWidget {
    Q_OBJECT
  public:
    ControlPage(SettingsFiles& settings, QWidget* parent = nullptr);

    // Administrator mode unlocks the names table, the protected fields and drop-downs.
    void setAdministrator(bool administrator);
    // Puts the controls' values into the settings (at exit, before they are written).
    // Unsaved edits of the names table go with them.
    void storeInto(SettingsFiles& settings);
    // The indicator settings as the controls hold them (every pass reads them).
    [[nodiscard]] IndicatorSettings indicatorSettings() const;

    // Names table buttons; `message` goes to status panel 6.
    void saveNames();
    void cancelNames();
    void restoreDefaults();

    [[nodiscard]] QTableWidget* namesGrid() const { return names_; }
    // The "ЛИС" group; its changed() tells the sender.
    [[nodiscard]] LisSettingsBox* lisBox() const { return lis_; }

    // The port and Wi-Fi buttons work through these links; the buttons follow their flags.
    void setLinks(class LinkHub* links);
    void refreshLinkButtons();
    // "Приводить" of an analyser cannot change while its study runs.
    void setBringToLevelLocked(int analyser, bool locked);
    // With one analyser the controls of analyser 2 are hidden.
    void showAnalyserTwo(bool shown);
    // The settings name the analysers ([Analysers] Count): the choice of one or two shows what they
    // give and cannot be changed (no analysersChosen is sent).
    void fixAnalyserCount(bool two);
    // The notice of port 2 follows its number: shown with analyser 2 while its device is missing.
    void showPortTwoNotice();

  signals:
    // A message for status panel 6.
    void statusMessage(const QString& text);
    // The number of analysers was switched.
    void analysersChosen(bool two);
    // "Сбросить настройки" was pressed: the frequency and level fields take their start-up values.
    void settingsReset();

  private:
    QSpinBox* spin(const char* name, const char* section, const std::string& key);
    QGroupBox* buildNames();
    QGroupBox* buildCalculation(QWidget* parent);
    QGroupBox* buildStudy(QWidget* parent);
    QGroupBox* buildPorts(QWidget* parent);
    QGroupBox* buildWifi(QWidget* parent);
    QGroupBox* buildDevice(QWidget* parent);
    QGroupBox* buildAnalyserCount(QWidget* parent);
    // A one-shot command of the device buttons: port 1 or Wi-Fi.
    device::RouteResult route(const std::string& command);
    void fillNames();
    void readNamesFromGrid();

    SettingsFiles& settings_;
    QTableWidget* names_ = nullptr;
    std::vector<QSpinBox*> protectedSpins_;
    std::vector<QComboBox*> protectedCombos_;
    std::vector<QLineEdit*> protectedEdits_;
    QComboBox* a1Rule_ = nullptr;
    QComboBox* maRule_ = nullptr;
    QLineEdit* ip_ = nullptr;
    QLineEdit* port_ = nullptr;
    QLineEdit* message_ = nullptr;
    QCheckBox* addCrc_ = nullptr;
    class LinkHub* links_ = nullptr;
    QSpinBox* r2_ = nullptr;
    QPushButton* r2Button_ = nullptr;
    std::vector<QWidget*> analyserTwo_;
    bool analyserTwoShown_ = false;
    // Under port 2's rows while its device is missing.
    QLabel* portTwoNotice_ = nullptr;
    LisSettingsBox* lis_ = nullptr;
};

}  // namespace torvel::app
