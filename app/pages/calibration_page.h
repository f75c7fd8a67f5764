// "Калибровка и тестирование" and "Калибровка и тестирование 2": one page class
// built for each analyser. The test chart of the readings, the three progress
// meters, the guidance and result texts, the mode switch with its buttons, the
// frequency and level fields, the test time and liquid, and (analyser 1) the
// thermostat set point. What runs behind it is the analyser's Calibration.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QWidget>

#include <array>

#include "app/app_context.h"
#include "app/session_names.h"
#include "charts/chart_view.h"

namespace torvel::app {

class CalibrationPage : public QWidget {
  public:
    CalibrationPage(AppContext& context, Calibration& calibration, QWidget* parent = nullptr);

    [[nodiscard]] charts::ChartView* chart() const { return chart_; }
    [[nodiscard]] int curveSeries() const { return curve_; }
    [[nodiscard]] QProgressBar* meter(int i) const { return meters_[static_cast<std::size_t>(i)]; }

  private:
    QWidget* buildReadings();
    QWidget* buildControls();
    QWidget* buildMode(QWidget* parent);
    QWidget* buildFields(QWidget* parent);
    QWidget* buildMeters(QWidget* parent);
    QWidget* buildTest(QWidget* parent);
    QWidget* buildTemperature(QWidget* parent);
    void connectCalibration();
    void bindMenu();
    void applyState();
    void showMeter(int i, int position, int colour, bool labelGreen);
    void setCurvePen(bool green);
    [[nodiscard]] QString name(const char* one, const char* two) const;

    AppContext& context_;
    Calibration& calibration_;
    int n_;
    const AnalyserKind& kind_;
    charts::ChartView* chart_ = nullptr;
    int curve_ = -1;
    QLabel* guidance_ = nullptr;
    QLabel* result_ = nullptr;
    QLabel* current_ = nullptr;
    QLabel* reference_ = nullptr;
    QLabel* referenceFrequency_ = nullptr;
    QLabel* temperature_ = nullptr;
    QLabel* frequencyText_ = nullptr;
    QLabel* r1Text_ = nullptr;
    QLabel* r2Text_ = nullptr;
    QRadioButton* automatic_ = nullptr;
    QRadioButton* manual_ = nullptr;
    QPushButton* autoStart_ = nullptr;
    QPushButton* autoStop_ = nullptr;
    QPushButton* testStart_ = nullptr;
    QPushButton* testStop_ = nullptr;
    QSpinBox* frequency_ = nullptr;
    QSpinBox* level_ = nullptr;
    QSpinBox* testTime_ = nullptr;
    QComboBox* liquid_ = nullptr;
    std::array<QProgressBar*, 3> meters_{};
    std::array<QLabel*, 3> meterLabels_{};
};

}  // namespace torvel::app
