// The device test and calibration of one analyser, without the window: the
// set-up machine of its link (automatic or manual branch), the manual guidance,
// the glycerol check, the entry fields and the thermostat command. The page
// "Калибровка и тестирование" (or "... 2") shows what this emits and calls its
// operations; everything a study start or a closing port must stop lives here.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

#include "device/device_test.h"
#include "device/setup_exchange.h"
#include "device/setup_machine.h"
#include "session/session_context.h"

namespace torvel::session {

// The links of one analyser's calibration (the program's, or simulated ones in tests).
struct CalibrationLinks {
    device::SerialLink& port;
    device::WifiLink* wifi;  // nothing for a kind without Wi-Fi
    device::TimerFactory& timers;
    // Opens the analyser's port with the device the settings give it; false when it failed (already told).
    std::function<bool()> openPort;
};

class Calibration : public QObject, private device::SetupView, private device::GuidanceView {
    Q_OBJECT
  public:
    Calibration(SessionContext& context, CalibrationLinks links, Analyser analyser);
    ~Calibration() override;

    [[nodiscard]] const Analyser& analyser() const { return analyser_; }
    [[nodiscard]] int number() const { return analyser_.number; }
    [[nodiscard]] const AnalyserKind& kind() const { return analyser_.type(); }

    // "Ручная калибровка" (true) or "Автокалибровка": switches off what runs in the other mode.
    void setManual(bool manual);
    [[nodiscard]] bool manual() const { return manual_; }
    // "Автокалибровка" / "Откл. тест прибора".
    void startAutomatic();
    void switchOffAutomatic();
    // "Начать тест прибора" / "Остановить тест прибора".
    void startManual();
    void stopManual();
    // A study of this analyser starts, or the program closes: whatever runs here is switched off
    // first, and the analyser shows its idle text again.
    void stopAll();
    [[nodiscard]] bool automaticRunning() const { return automatic_; }
    // The automatic calibration stored its settings ("Прибор готов!"): the analyser shows its
    // calibration text until "Откл. тест прибора", which also lets a new one start.
    [[nodiscard]] bool automaticFinished() const { return finished_; }
    [[nodiscard]] bool manualRunning() const { return manualTest_; }
    [[nodiscard]] const device::SetupMachine& machine() const { return *serialMachine_; }

    // The entry fields: frequency (only values "Freq=" may carry) and level 0..255 (R1 = 255 − level).
    [[nodiscard]] int frequency() const { return frequency_; }
    [[nodiscard]] int level() const { return level_; }
    void setFrequency(int frequency);
    void setLevel(int level);
    // "Сбросить настройки": the fields take their start-up values again.
    void restoreFields();

    // "Время тестирования:" in minutes and "Тестируемая жидкость:" (kept in the settings).
    [[nodiscard]] int testMinutes() const;
    void setTestMinutes(int minutes);
    [[nodiscard]] device::Liquid liquid() const;
    void setLiquid(device::Liquid liquid);

    // "Установить температуру" (a kind with a thermostat): "T=" on its port.
    void setTemperature(int whole, int tenths);

    // Minutes of the test chart per reading of the branch and link in use.
    static constexpr double kAxisMinutes = 10;

  signals:
    void meterChanged(int meter, int position, int colour, bool labelGreen);  // colour: device::MeterColour
    void guidanceChanged(const QString& text, int fontSize, bool visible);
    void readingShown(const QString& value, const QString& temperature, const QString& frequency,
                      const QString& r1, const QString& r2);
    void referenceShown(int value, int frequency);
    void testCleared(double axisMinutes);
    void testPoint(double minutes, int value);
    void testAxis(double axisMinutes);
    void testPenGreen(bool green);
    void resultChanged(const QString& text, bool visible);
    void fieldsChanged();
    // Buttons: which mode, what runs.
    void stateChanged();

  private:
    // SetupView
    void showReading(const device::MeasurementPacket& packet) override;
    void showReference(int value, int frequency) override;
    void addTestPoint(double minutes, int value) override;
    void setMeter(int meter, int position, device::MeterColour colour, bool labelGreen) override;
    void setGuidance(std::string_view text, bool visible) override;
    void setFrequencyField(std::string_view text) override;
    void setLevelField(int value) override;
    void showMessage(std::string_view text) override;
    void showFinished(std::string_view label) override;
    void askForWater(std::string_view text) override;
    void setupEnded(bool stored) override;
    [[nodiscard]] int levelField() const override { return level_; }
    [[nodiscard]] int frequencyField() const override { return frequency_; }
    // GuidanceView (setMeter, showFinished and showMessage are shared)
    void setGuidance(std::string_view text, int fontSize, bool visible) override;
    void setTestPenGreen() override { emit testPenGreen(true); }
    void stopTest() override { stopManual(); }
    void startGlycerolCheck() override;

    [[nodiscard]] std::function<void()> guarded(void (Calibration::*handler)());
    void wifiSendFailed();
    void linkReady();
    void portGone();
    [[nodiscard]] bool studyRunning() const;
    // Nothing runs yet and no study of this analyser does (else the warning).
    [[nodiscard]] bool mayStart();
    void clearTest(double axisMinutes);
    void toRest(bool wasRunning);
    // The link checks of a start: opens the port when neither link is up, shows
    // the information dialog and starts the machine of the link that is up.
    bool startOnLink(bool manual);
    void startWhenReady(device::SetupMachine& machine, bool manual);
    void resetMeters(device::MeterColour colour);
    void stopMachines();
    void sendDisplay(std::string_view text);
    void guidanceTick();
    void glycerolTick();
    [[nodiscard]] double manualMinutesPerReading() const;

    SessionContext& context_;
    CalibrationLinks links_;
    Analyser analyser_;
    std::unique_ptr<device::SerialSetupExchange> serialExchange_;
    std::unique_ptr<device::WifiSetupExchange> wifiExchange_;
    std::unique_ptr<device::SetupMachine> serialMachine_;
    std::unique_ptr<device::SetupMachine> wifiMachine_;
    device::SetupMachine* active_ = nullptr;
    device::ManualGuidance guidance_;
    std::unique_ptr<device::Timer> guidanceTimer_;
    std::unique_ptr<device::Timer> glycerolTimer_;
    bool manual_ = false;
    bool automatic_ = false;
    bool finished_ = false;
    bool manualTest_ = false;
    bool waitingForPort_ = false;
    int frequency_;
    int level_;
    int startFrequency_;  // ZnachFrez
    int startLevel_;      // ZnachRprav
    int lastValue_ = 0;   // the reading the current-value label shows
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace torvel::session
