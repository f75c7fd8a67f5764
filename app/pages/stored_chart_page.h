// "Графики": the stored studies the study list shows ("Отобразить график",
// "Добавить график", up to 50) as curves on one chart with their characteristic
// points labelled, the value of every curve under the cursor, and the
// information grid of their indicators (or its compact view).
#pragma once

#include <QCheckBox>
#include <QRadioButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTableWidget>
#include <QWidget>

#include <array>
#include <vector>

#include "app/app_context.h"
#include "charts/chart_view.h"
#include "charts/stored_chart.h"
#include "charts/stored_info_grid.h"
#include "reports/stored_report.h"
#include "reports/stored_set.h"

namespace torvel::app {

class StoredChartPage : public QWidget {
  public:
    static constexpr int kSlots = charts::kStoredSlots;
    // Where the cursor stands when studies are shown.
    static constexpr double kCursorStart = 45;

    explicit StoredChartPage(AppContext& context, QWidget* parent = nullptr);

    [[nodiscard]] charts::ChartView* chart() const { return chart_; }
    [[nodiscard]] charts::StoredInfoGrid* grid() const { return grid_; }
    [[nodiscard]] QTableWidget* compactGrid() const { return compact_; }
    [[nodiscard]] int lineSeries(int slot) const { return slot; }
    [[nodiscard]] int pointSeries(int slot) const { return kSlots + slot; }
    [[nodiscard]] int shownStudies() const { return grid_->studies(); }
    [[nodiscard]] const reports::StoredSet& shown() const { return set_; }
    // Shows the curves' values at `minutes` in the grid, as a move of the cursor does.
    void showCursor(double minutes);
    // The printed report of what the page shows: preview and printer, or a PDF file.
    [[nodiscard]] reports::ReportInput report() const;
    void print();
    bool savePdf(const QString& file);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    // The shown studies read again, the cursor placed at `cursor` minutes; `announce`: the window's
    // caption names their patients.
    void rebuild(double cursor = kCursorStart, bool announce = true);
    // The same studies read again after a change to the database.
    void refresh();
    [[nodiscard]] QString caption() const;
    void setLabelsShown(bool shown);
    void applyView();
    // The axis panel: the limits of both axes (kept in the settings) and "Оси", which applies them.
    QLayout* buildAxes(QWidget* parent);
    void applyAxes();
    void editPen(int slot);
    // The grid's width beside the chart: the user's, kept in the settings, or room for a few studies.
    void applyGridWidth();
    [[nodiscard]] QPen storedPen(int n) const;

    AppContext& context_;
    charts::ChartView* chart_ = nullptr;
    charts::StoredInfoGrid* grid_ = nullptr;
    QTableWidget* compact_ = nullptr;
    QCheckBox* labels_ = nullptr;
    QRadioButton* compactView_ = nullptr;
    QRadioButton* fullView_ = nullptr;
    reports::StoredSet set_;
    std::array<QSpinBox*, 4> axes_{};
    QSplitter* split_ = nullptr;
    bool gridWidthApplied_ = false;
};

}  // namespace torvel::app
