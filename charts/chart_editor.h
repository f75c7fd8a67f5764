// "Настройка графика": the title and the axes of a chart.
#pragma once

#include <QDialog>

class QDoubleSpinBox;
class QLineEdit;

namespace torvel::charts {

class ChartView;

class ChartEditor : public QDialog {
  public:
    ChartEditor(ChartView& chart, QWidget* parent = nullptr);
    // Applies the fields to the chart.
    void apply();

  private:
    ChartView& chart_;
    QLineEdit* title_;
    QDoubleSpinBox* xMax_;
    QDoubleSpinBox* yMin_;
    QDoubleSpinBox* yMax_;
};

// Shows the editor and applies it on "OK".
void editChart(ChartView& chart, QWidget* parent);

}  // namespace torvel::charts
