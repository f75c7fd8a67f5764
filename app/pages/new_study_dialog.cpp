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
constexpr int kPeriods = 12;

}  // namespace

NewStudyDialog::NewStudyDialog(const db::Database& database, const db::Patient& patient, QWidget* parent)
    : QDialog(parent), period_(new QComboBox(this)) {
    setObjectName(QStringLiteral("Form_Add_New_Issled"));
    setWindowTitle(QStringLiteral("Выбор параметров нового исследования"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(
        new QLabel(QStringLiteral("Желаете начать исследование крови текущего пациента?"), this));
    auto* name = new QLabel(fullName(patient), this);
    name->setObjectName(QStringLiteral("Label_FIO_Pat"));
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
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
    const std::pair<const char*, Kind> kButtons[] = {{"&Начать", Kind::Start},
                                                     {"Выбрать другого", Kind::OtherPatient},
                                                     {"Добавить нового", Kind::AddNew},
                                                     {"&Отмена", Kind::Cancel}};
    for (const auto& [caption, kind] : kButtons) {
        auto* b = new QPushButton(QString::fromUtf8(caption), this);
        b->setDefault(kind == Kind::Start);
        connect(b, &QPushButton::clicked, this, [this, kind = kind] { finish(kind); });
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
}

void NewStudyDialog::finish(Kind kind) {
    decision_.kind = kind;
    decision_.period = period_->currentIndex();
    if (kind == Kind::Start) {
        accept();
    } else {
        reject();
    }
}

acquisition::NewStudyDecision askNewStudy(AppContext& context, QWidget* parent) {
    if (context.database == nullptr || !context.patient.patient()) {
        return {};
    }
    for (int showing = 0; showing < 2; ++showing) {
        NewStudyDialog dialog(*context.database, *context.patient.patient(), parent);
        (void)dialog.exec();
        const auto decision = dialog.decision();
        if (decision.kind == Kind::Start || decision.kind == Kind::Cancel || showing == 1) {
            return decision.kind == Kind::Start ? decision : acquisition::NewStudyDecision{};
        }
        emit context.window.pageRequested(QStringLiteral("TabSheet_Patients"));
        if (decision.kind == Kind::OtherPatient) {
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
