// "Нормы": the norm row of any age group and sex, new values entered and saved
// with their checks, and (administrator) the selected study taken as the norm.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QWidget>

#include <optional>

#include "app/app_context.h"
#include "db/norms.h"

namespace torvel::app {

class NormsPage : public QWidget {
    Q_OBJECT
  public:
    NormsPage(AppContext& context, QWidget* parent = nullptr);

    [[nodiscard]] QTableWidget* table() const { return table_; }
    [[nodiscard]] QTableWidget* edits() const { return edits_; }
    // The row of the chosen group and sex, shown in both tables (edits discarded).
    void showRow();
    // "Сохранить": checks the new values in order; writes them when all pass.
    bool save();
    // "Установить выбранный график как норму" (administrator).
    void setStudyAsNorm();
    [[nodiscard]] const std::optional<db::NormRow>& shown() const { return row_; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void buildLayout();
    void updateExampleNote();
    // Writes a norm row, shows it, tells the views that judge values and says `done` with the
    // row's group and sex; false (with a message) on failure.
    bool writeRow(const db::NormRow& row, const QString& done);

    AppContext& context_;
    QComboBox* group_ = nullptr;
    QComboBox* sex_ = nullptr;
    QTableWidget* table_ = nullptr;
    QTableWidget* edits_ = nullptr;
    QPushButton* setAsNorm_ = nullptr;
    QLabel* exampleNote_ = nullptr;
    std::optional<db::NormRow> row_;
};

}  // namespace torvel::app
