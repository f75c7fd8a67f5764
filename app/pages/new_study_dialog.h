// "Выбор параметров нового исследования": the patient confirmed and the period
// chosen before a study starts or an imported curve is stored.
#pragma once

#include <QComboBox>
#include <QDialog>

#include "acquisition/acquisition_io.h"
#include "app/app_context.h"

namespace torvel::app {

class NewStudyDialog : public QDialog {
  public:
    NewStudyDialog(const db::Database& database, const db::Patient& patient, QWidget* parent = nullptr);
    [[nodiscard]] acquisition::NewStudyDecision decision() const { return decision_; }
    [[nodiscard]] QComboBox* period() const { return period_; }

  private:
    void finish(acquisition::NewStudyDecision::Kind kind);

    QComboBox* period_;
    acquisition::NewStudyDecision decision_;
};

// The whole question as a study start asks it: "Выбрать другого" sends the user to
// the patient list, "Добавить нового" adds a patient and asks once more for them
// (a second "Добавить нового" or "Выбрать другого" then ends without a study).
[[nodiscard]] acquisition::NewStudyDecision askNewStudy(AppContext& context, QWidget* parent);

}  // namespace torvel::app
