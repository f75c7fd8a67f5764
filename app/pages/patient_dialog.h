// The patient dialog (adding and editing), the delete confirmation and the
// additional-information dialog of the registry. Each is created for one use.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QValidator>

#include <functional>

#include "app/pages/birth_date_edit.h"
#include "db/patients.h"
#include "session/lis_sender.h"

namespace torvel::db {
class Database;
}

namespace torvel::app {

// Names take Russian letters (with Ё and ё), space and "-": a text holding anything
// else is refused as a whole, so a typed or pasted foreign character is dropped.
class NameValidator final : public QValidator {
  public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
};

class PatientDialog : public QDialog {
    Q_OBJECT
  public:
    // Adding (no patient) or editing (the patient with its disease names).
    PatientDialog(const db::Database& database, const std::optional<db::PatientView>& patient,
                  QWidget* parent = nullptr);

    // The demographics of a case-history number from the laboratory information system
    // (the sender's lookupPatient; a test's stand-in).
    using PatientLookup = std::function<void(const QString& caseNumber, session::LisSender::LookupDone done)>;
    // Adding a patient with the LIS link on: "Запросить в ЛИС" beside the case-history number.
    void setLookup(PatientLookup lookup);
    // Asks for the typed number; a found patient fills the names, birth date and sex for the user to
    // confirm (nothing is saved); otherwise the fields stay and the note says why.
    void lookUp();
    [[nodiscard]] QPushButton* lookupButton() const { return lookupButton_; }
    [[nodiscard]] QLabel* lisNote() const { return lisNote_; }

    // The patient as the fields hold it (NN and INF as given).
    [[nodiscard]] db::Patient patient() const;
    [[nodiscard]] QPushButton* saveButton() const { return save_; }

    // The "..." buttons: the classifier for the main or the additional disease.
    void chooseMainDisease();
    void chooseOtherDisease();
    // What the classifier returned; the additional one equal to the main one is refused.
    void setMainDisease(const QString& code, const QString& name);
    void setOtherDisease(const QString& code, const QString& name);

  signals:
    // "Код дополнительного заболевания, не может совпадать с основным!"
    void diseaseConflict(const QString& text);

  private:
    void lookedUp(const QString& asked, const std::optional<lis::LisPatient>& found, const QString& note);
    void showLisNote(const QString& text);
    void updateSave();
    void showProblem(const QString& text);

    const db::Database& database_;
    db::Patient original_;
    QLineEdit* f_;
    QLineEdit* i_;
    QLineEdit* o_;
    QComboBox* sex_;
    BirthDateEdit* born_;
    QLabel* problem_;  // what keeps "Сохранить" disabled, when it is not just empty names
    QLineEdit* nib_;
    QLineEdit* mainCode_;
    QPlainTextEdit* mainName_;
    QLineEdit* otherCode_;
    QPlainTextEdit* otherName_;
    QPushButton* save_;
    bool adding_ = false;
    PatientLookup lookup_;
    QPushButton* lookupButton_;
    QLabel* lisNote_;
};

// "Подтверждение удаления пациента".
class DeletePatientDialog : public QDialog {
  public:
    DeletePatientDialog(const QString& fullName, const QString& details, QWidget* parent = nullptr);
};

// "Доп. информация для ..." with "&Сохранить" enabled once the text changed.
class InfoDialog : public QDialog {
  public:
    InfoDialog(const QString& fullName, const QString& text, QWidget* parent = nullptr);
    [[nodiscard]] QString text() const { return memo_->toPlainText(); }
    [[nodiscard]] QPlainTextEdit* memo() const { return memo_; }
    [[nodiscard]] QPushButton* saveButton() const { return save_; }

  private:
    QPlainTextEdit* memo_;
    QPushButton* save_;
};

// INF holds text: UTF-8 as this program writes it, Windows-1251 from the earlier one.
[[nodiscard]] QString infText(const std::optional<QByteArray>& inf);
[[nodiscard]] QString fullName(const db::Patient& p);

}  // namespace torvel::app
