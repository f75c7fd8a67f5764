/*
 * Asks, before a study starts or an imported curve is stored, whether to go ahead for the current
 * patient and over which period. The dialog records which of four buttons closed it, together with
 * the chosen period index. askNewStudy shows it at most twice and turns the answer into a
 * NewStudyDecision, which is default-constructed unless the user chose to start.
 */
#include "app/pages/new_study_dialog.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/pages/patient_dialog.h"
#include "db/classifier.h"

namespace torvel::app {

namespace {

using Kind = acquisition::NewStudyDecision::Kind;
// Number of period choices offered: the combo gets periodText for indices 0 to 11, and the
// decision carries the selected index.
constexpr int kPeriods = 12;

}  // namespace

// The same dialog reworded for storing an imported curve. The "\r" characters break the
// information text into lines.
NewStudyQuestion importQuestion() {
    NewStudyQuestion q;
    q.title = QStringLiteral("Сохранить открытый Excel-график в базе данных?");
    q.question = QStringLiteral("Желаете сохранить открытый Excel-график в базе данных?");
    q.patientPrefix = QStringLiteral("Для пациента: ");
    q.ok = QStringLiteral("Сохранить");
    q.otherPatientInfo = QStringLiteral(
        "     Сейчас вам предоставляется возможность выбрать из\rнаходящихся в базе данных пациентов того, "
        "для которого\rбудет сохранён открытый Excel-график.\r       Для этого выделите мышью запись с "
        "именем нужного\rпациента и повторно откройте график Excel.");
    return q;
}

NewStudyDialog::NewStudyDialog(const db::Database& database, const db::Patient& patient, QWidget* parent,
                               const NewStudyQuestion& question)
    : QDialog(parent), period_(new QComboBox(this)) {
    setObjectName(QStringLiteral("Form_Add_New_Issled"));
    setWindowTitle(question.title);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(question.question, this));
    auto* name = new QLabel(question.patientPrefix + fullName(patient), this);
    name->setObjectName(QStringLiteral("Label_FIO_Pat"));
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    // A patient with an invalid date of birth gets an empty label instead of a formatted date.
    auto* born = new QLabel(
        patient.DATAR.isValid() ? patient.DATAR.date().toString(QStringLiteral("dd.MM.yyyy")) : QString(),
        this);
    born->setObjectName(QStringLiteral("Label_Datar_Pat"));
    layout->addWidget(name);
    layout->addWidget(born);
    auto* periodRow = new QHBoxLayout;
    periodRow->addWidget(new QLabel(QStringLiteral("Период исследования:"), this));
    period_->setObjectName(QStringLiteral("ComboBox_Period"));
    period_->setAccessibleName(QStringLiteral("Период исследования"));
    for (int k = 0; k < kPeriods; ++k) {
        period_->addItem(db::periodText(database, k));
    }
    periodRow->addWidget(period_, 1);
    layout->addLayout(periodRow);
    auto* buttons = new QHBoxLayout;
    // Only the start button is the default, so Enter starts. Each button passes its own kind to
    // finish, captured by value per iteration.
    const std::pair<QString, Kind> kButtons[] = {{question.ok, Kind::Start},
                                                 {QStringLiteral("Выбрать другого"), Kind::OtherPatient},
                                                 {QStringLiteral("Добавить нового"), Kind::AddNew},
                                                 {QStringLiteral("&Отмена"), Kind::Cancel}};
    for (const auto& [caption, kind] : kButtons) {
        auto* b = new QPushButton(caption, this);
        b->setDefault(kind == Kind::Start);
        connect(b, &QPushButton::clicked, this, [this, kind = kind] { finish(kind); });
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
}

// The period index is recorded whatever the button, but only Start accepts the dialog; every other
// choice rejects it. Closing the window without a button leaves decision_ default-constructed.
void NewStudyDialog::finish(Kind kind) {
    decision_.kind = kind;
    decision_.period = period_->currentIndex();
    if (kind == Kind::Start) {
        accept();
    } else {
        reject();
    }
}

acquisition::NewStudyDecision askNewStudy(AppContext& context, QWidget* parent,
                                          const NewStudyQuestion& question) {
    // Without a database or a current patient, the question is not asked and the default decision
    // is returned.
    if (context.database == nullptr || !context.patient.patient()) {
        return {};
    }
    for (int showing = 0; showing < 2; ++showing) {
        NewStudyDialog dialog(*context.database, *context.patient.patient(), parent, question);
        (void)dialog.exec();
        const auto decision = dialog.decision();
        // The first showing returns on Start or Cancel; the second returns on any answer. In both
        // cases only Start yields the dialog's decision.
        if (decision.kind == Kind::Start || decision.kind == Kind::Cancel || showing == 1) {
            return decision.kind == Kind::Start ? decision : acquisition::NewStudyDecision{};
        }
        emit context.window.pageRequested(QStringLiteral("TabSheet_Patients"));
        if (decision.kind == Kind::OtherPatient) {
            if (!question.otherPatientInfo.isEmpty()) {
                context.prompts.showInformation(QStringLiteral("Информация"), question.otherPatientInfo);
            }
            return {};
        }
        // Adding a patient makes them current; the question is asked once more, for the current patient.
        if (QAction* add = context.action ? context.action("Action_Add_Patients") : nullptr) {
            add->trigger();
        }
    }
    return {};
}

}  // namespace torvel::app
