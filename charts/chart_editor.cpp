/*
 * The dialog that edits a chart's title, the upper end of its time axis and both ends of its
 * amplitude axis. The constructor loads the fields from the chart as it is shown, and `apply`
 * writes them back. `editChart` runs the dialog modally and applies only on OK.
 */
#include "charts/chart_editor.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLineEdit>

#include "charts/chart_view.h"

namespace torvel::charts {

ChartEditor::ChartEditor(ChartView& chart, QWidget* parent)
    : QDialog(parent),
      chart_(chart),
      title_(new QLineEdit(chart.title(), this)),
      xMax_(new QDoubleSpinBox(this)),
      yMin_(new QDoubleSpinBox(this)),
      yMax_(new QDoubleSpinBox(this)) {
    setWindowTitle(QStringLiteral("Настройка графика"));
    setObjectName(QStringLiteral("ChartEditor"));
    auto* form = new QFormLayout(this);
    title_->setAccessibleName(QStringLiteral("Заголовок"));
    title_->setMinimumWidth(360);
    form->addRow(QStringLiteral("Заголовок:"), title_);
    // These are the ranges the axes show right now, zoomed or not. Only the upper time bound can
    // be edited, so `x0` is not used.
    const auto [x0, x1] = chart.xRange();
    const auto [y0, y1] = chart.yRange();
    // The spin boxes clamp `setValue` to their ranges. A chart showing more than 150 minutes
    // therefore opens the dialog at 150.
    xMax_->setRange(1, 150);
    xMax_->setDecimals(0);
    xMax_->setValue(x1);
    xMax_->setAccessibleName(QStringLiteral("Время до, мин"));
    form->addRow(QStringLiteral("Время до, мин:"), xMax_);
    yMin_->setRange(0, 1199);
    yMin_->setDecimals(0);
    yMin_->setValue(y0);
    yMin_->setAccessibleName(QStringLiteral("Амплитуда от"));
    form->addRow(QStringLiteral("Амплитуда от:"), yMin_);
    yMax_->setRange(1, 1200);
    yMax_->setDecimals(0);
    yMax_->setValue(y1);
    yMax_->setAccessibleName(QStringLiteral("Амплитуда до"));
    form->addRow(QStringLiteral("Амплитуда до:"), yMax_);
    (void)x0;
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

void ChartEditor::apply() {
    chart_.setTitle(title_->text());
    // The lower time bound is kept at whatever the chart shows now.
    chart_.setXRange(chart_.xRange().first, xMax_->value());
    // A pair with the minimum not below the maximum (for example 500 to 500) is dropped, and the
    // amplitude axis stays as it was. While the chart is zoomed, both setters only store the new
    // ranges.
    if (yMin_->value() < yMax_->value()) {
        chart_.setYRange(yMin_->value(), yMax_->value());
    }
}

void editChart(ChartView& chart, QWidget* parent) {
    ChartEditor editor(chart, parent);
    if (editor.exec() == QDialog::Accepted) {
        editor.apply();
    }
}

}  // namespace torvel::charts
