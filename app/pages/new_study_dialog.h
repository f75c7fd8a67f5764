// "Выбор параметров нового исследования": the patient confirmed and the period
// chosen before a study starts or an imported curve is stored.
#pragma once

#include <QComboBox>
#include <QDialog>

#include "acquisition/acquisition_io.h"
#include "app/app_context.h"

namespace torvel::app {

// The texts of the question: a study's start, or storing an imported curve.
struct NewStudyQuestion {
    QString title = QStringLiteral("Выбор параметров нового исследования");
    QString question = QStringLiteral("Желаете начать исследование крови текущего пациента?");
    QString patientPrefix;  // before the patient's name
    QString ok = QStringLiteral("&Начать");
    QString otherPatientInfo;  // an information box after "Выбрать другого", when set
};
[[nodiscard]] NewStudyQuestion importQuestion();

class NewStudyDialog : public QDialog {
  public:
    NewStudyDialog(const db::Database& database, const db::Patient& patient, QWidget* parent = nullptr,
                   const NewStudyQuestion& question = {});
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
[[nodiscard]] acquisition::NewStudyDecision askNewStudy(AppContext& context, QWidget* parent,
                                                        const NewStudyQuestion& question = {});

}  // namespace torvel::app
