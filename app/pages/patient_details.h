// " Подробная информация о пациенте ": the current patient's details. The
// registry and the study list each show one.
#pragma once

#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>

#include <optional>

#include "db/patients.h"

namespace torvel::app {

class PatientDetails : public QGroupBox {
  public:
    explicit PatientDetails(QWidget* parent = nullptr);
    void show(const std::optional<db::PatientView>& patient);
    // The delete confirmations repeat these lines.
    [[nodiscard]] QString fullNameText() const { return name_->text(); }
    [[nodiscard]] QString summaryLine() const;
    [[nodiscard]] QLabel* mainDisease() const { return nd1_; }

  private:
    QLabel* name_;
    QLabel* sex_;
    QLabel* born_;
    QLabel* age_;
    QLabel* nd1_;
    QLabel* nd2_;
    QLabel* nib_;
    QPlainTextEdit* info_;
};

}  // namespace torvel::app
