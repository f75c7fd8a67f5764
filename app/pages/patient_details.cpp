#include "app/pages/patient_details.h"

#include <QFormLayout>

#include "app/pages/patient_dialog.h"

namespace torvel::app {

namespace {

// A diagnosis text longer than this gets its whole text as the label's hint.
constexpr int kHintAfter = 60;

QLabel* value(QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    l->setWordWrap(true);
    return l;
}

void setDisease(QLabel* label, const QString& code, const QString& name) {
    const QString text =
        code.isEmpty() && name.isEmpty() ? QString() : QStringLiteral("(%1) %2").arg(code, name);
    label->setText(text);
    label->setToolTip(text.size() > kHintAfter ? text : QString());
}

}  // namespace

PatientDetails::PatientDetails(QWidget* parent)
    : QGroupBox(QStringLiteral(" Подробная информация о пациенте "), parent),
      name_(value(this)),
      sex_(value(this)),
      born_(value(this)),
      age_(value(this)),
      nd1_(value(this)),
      nd2_(value(this)),
      nib_(value(this)),
      info_(new QPlainTextEdit(this)) {
    auto* form = new QFormLayout(this);
    form->setRowWrapPolicy(QFormLayout::WrapLongRows);
    form->addRow(QStringLiteral("ФИО:"), name_);
    form->addRow(QStringLiteral("Пол:"), sex_);
    form->addRow(QStringLiteral("Дата рождения:"), born_);
    form->addRow(QStringLiteral("Возраст:"), age_);
    form->addRow(QStringLiteral("Код и Основное заболевание:"), nd1_);
    form->addRow(QStringLiteral("Код и Дополнительное заболевание:"), nd2_);
    form->addRow(QStringLiteral("История болезни №:"), nib_);
    info_->setReadOnly(true);
    info_->setAccessibleName(QStringLiteral("Дополнительная информация о пациенте"));
    info_->setMaximumHeight(60);
    form->addRow(QStringLiteral("Дополнительная информация о пациенте:"), info_);
    show(std::nullopt);
}

void PatientDetails::show(const std::optional<db::PatientView>& v) {
    if (!v) {
        for (QLabel* l : {name_, sex_, born_, age_, nd1_, nd2_, nib_}) {
            l->clear();
        }
        info_->setPlainText(QStringLiteral("Нет данных"));
        return;
    }
    const db::Patient& p = v->patient;
    name_->setText(fullName(p));
    sex_->setText(p.SEX ? QStringLiteral("мужской") : QStringLiteral("женский"));
    sex_->setStyleSheet(p.SEX ? QStringLiteral("color: rgb(0,0,255)")
                              : QStringLiteral("color: rgb(255,0,0)"));
    born_->setText(p.DATAR.isValid() ? p.DATAR.date().toString(QStringLiteral("dd.MM.yyyy")) : QString());
    age_->setText(v->Age);
    setDisease(nd1_, p.ND1, v->ND1T);
    setDisease(nd2_, p.ND2, v->ND2T);
    nib_->setText(p.NIB);
    const QString info = infText(p.INF);
    info_->setPlainText(info.trimmed().isEmpty() ? QStringLiteral("Нет данных") : info);
}

QString PatientDetails::summaryLine() const {
    return QStringLiteral("Пол: ") + sex_->text() + QStringLiteral("  Дата рождения: ") + born_->text() +
           QStringLiteral("  Возраст: ") + age_->text();
}

}  // namespace torvel::app
