#include "app/pages/patient_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/lis_window_texts.h"
#include "app/pages/classifier_dialog.h"
#include "core/cp1251.h"
#include "db/database.h"
#include "db/schema.h"

namespace torvel::app {

namespace {

constexpr const char* kSameDisease = "Код дополнительного заболевания, не может совпадать с основным!";

int widthOf(const char* column) {
    for (const auto& w : db::kPatientTextWidths) {
        if (QLatin1String(w.column) == QLatin1String(column)) {
            return w.width;
        }
    }
    return 255;
}

QLineEdit* nameEdit(const char* objectName, const char* column, const QString& accessible, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(objectName));
    e->setAccessibleName(accessible);
    e->setValidator(new NameValidator(e));
    e->setMaxLength(widthOf(column));
    return e;
}

QPlainTextEdit* diseaseMemo(const char* objectName, const QString& accessible, QWidget* parent) {
    auto* m = new QPlainTextEdit(parent);
    m->setObjectName(QString::fromLatin1(objectName));
    m->setAccessibleName(accessible);
    m->setReadOnly(true);
    m->setMaximumHeight(48);
    m->setTabChangesFocus(true);
    m->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);  // long names wrap
    return m;
}

}  // namespace

QValidator::State NameValidator::validate(QString& input, int& /*pos*/) const {
    return db::isPatientNameText(input) ? Acceptable : Invalid;
}

QString infText(const std::optional<QByteArray>& inf) {
    if (!inf || inf->isEmpty()) {
        return {};
    }
    const std::string bytes = inf->toStdString();
    return QString::fromStdString(isValidUtf8(bytes) ? bytes : cp1251ToUtf8(bytes));
}

QString fullName(const db::Patient& p) {
    return p.F + QLatin1Char(' ') + p.I + QLatin1Char(' ') + p.O;
}

PatientDialog::PatientDialog(const db::Database& database, const std::optional<db::PatientView>& view,
                             QWidget* parent)
    : QDialog(parent), database_(database) {
    setObjectName(QStringLiteral("TMy_KVRT_EditPatUnit_Form"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    if (view) {
        original_ = view->patient;
    }
    adding_ = !view;
    setWindowTitle(view ? QStringLiteral("Редактирование пациента - ") + original_.F + QLatin1Char(' ') +
                              original_.I + QLatin1Char(' ') + original_.O
                        : QStringLiteral("Добавить пациента"));
    auto* form = new QFormLayout;
    f_ = nameEdit("Edit_F", "F", QStringLiteral("Фамилия"), this);
    i_ = nameEdit("Edit_I", "I", QStringLiteral("Имя"), this);
    o_ = nameEdit("Edit_O", "O", QStringLiteral("Отчество"), this);
    sex_ = new QComboBox(this);
    sex_->setObjectName(QStringLiteral("ComboBox_SEX"));
    sex_->setAccessibleName(QStringLiteral("Пол"));
    sex_->addItems({QStringLiteral("Мужской"), QStringLiteral("Женский")});
    born_ = new BirthDateEdit(this);
    born_->setObjectName(QStringLiteral("DateTimePicker_DATAR"));
    born_->setAccessibleName(QStringLiteral("Дата рождения"));
    problem_ = new QLabel(this);
    problem_->setObjectName(QStringLiteral("Label_Problem"));
    problem_->setWordWrap(true);
    problem_->setStyleSheet(QStringLiteral("color: rgb(200,0,0)"));
    problem_->hide();
    nib_ = new QLineEdit(this);
    nib_->setObjectName(QStringLiteral("Edit_NIB"));
    nib_->setAccessibleName(QStringLiteral("История болезни"));
    nib_->setMaxLength(widthOf("NIB"));
    form->addRow(QStringLiteral("Фамилия:"), f_);
    form->addRow(QStringLiteral("Имя:"), i_);
    form->addRow(QStringLiteral("Отчество:"), o_);
    form->addRow(QStringLiteral("Пол:"), sex_);
    form->addRow(QStringLiteral("Дата рождения:"), born_);
    lookupButton_ = new QPushButton(QString::fromUtf8(lis_window_texts::kLookup), this);
    lookupButton_->setObjectName(QStringLiteral("Button_Lis_Lookup"));
    lookupButton_->setAccessibleName(lookupButton_->text());
    lookupButton_->setToolTip(QString::fromUtf8(lis_window_texts::kLookupHint));
    lookupButton_->setAutoDefault(false);
    lookupButton_->hide();  // only with a look-up (setLookup)
    connect(lookupButton_, &QPushButton::clicked, this, &PatientDialog::lookUp);
    auto* nibRow = new QHBoxLayout;
    nibRow->addWidget(nib_, 1);
    nibRow->addWidget(lookupButton_);
    form->addRow(QStringLiteral("История болезни:"), nibRow);
    lisNote_ = new QLabel(this);
    lisNote_->setObjectName(QStringLiteral("Label_Lis_Note"));
    lisNote_->setAccessibleName(QStringLiteral("Ответ ЛИС"));
    lisNote_->setWordWrap(true);
    lisNote_->hide();
    form->addRow(lisNote_);

    const auto diseaseRow = [this, form](const char* codeName, const char* memoName, const char* buttonName,
                                         const QString& codeCaption, const QString& nameCaption,
                                         QLineEdit*& code, QPlainTextEdit*& name) {
        code = new QLineEdit(this);
        code->setObjectName(QString::fromLatin1(codeName));
        code->setAccessibleName(codeCaption);
        code->setReadOnly(true);
        code->setMaximumWidth(110);
        auto* pick = new QToolButton(this);
        pick->setObjectName(QString::fromLatin1(buttonName));
        pick->setText(QStringLiteral("..."));
        pick->setAccessibleName(QStringLiteral("Выбрать из классификатора: ") + nameCaption);
        pick->setToolTip(pick->accessibleName());
        auto* row = new QHBoxLayout;
        row->addWidget(code);
        row->addWidget(pick);
        row->addStretch();
        form->addRow(codeCaption, row);
        name = diseaseMemo(memoName, nameCaption, this);
        form->addRow(nameCaption, name);
        return pick;
    };
    auto* pickMain =
        diseaseRow("Edit_Osn_Zab", "Memo_Osn_Zab", "Button_Osn_Zab", QStringLiteral("Код осн. заболевания"),
                   QStringLiteral("Основное заболевание"), mainCode_, mainName_);
    auto* pickOther =
        diseaseRow("Edit_Dop_Zab", "Memo_Dop_Zab", "Button_Dop_Zab", QStringLiteral("Код доп. заболевания"),
                   QStringLiteral("Дополнительное заболевание"), otherCode_, otherName_);
    connect(pickMain, &QToolButton::clicked, this, &PatientDialog::chooseMainDisease);
    connect(pickOther, &QToolButton::clicked, this, &PatientDialog::chooseOtherDisease);

    auto* buttons = new QDialogButtonBox(this);
    save_ = buttons->addButton(QStringLiteral("&Сохранить"), QDialogButtonBox::AcceptRole);
    save_->setObjectName(QStringLiteral("BitBtn_Save"));
    auto* cancel = buttons->addButton(QStringLiteral("&Отмена"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("BitBtn_Cancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(problem_);
    layout->addWidget(buttons);

    if (view) {
        f_->setText(original_.F);
        i_->setText(original_.I);
        o_->setText(original_.O);
        sex_->setCurrentIndex(original_.SEX ? 0 : 1);
        born_->setDate(original_.DATAR.isValid() ? original_.DATAR.date() : QDate());  // none stays none
        nib_->setText(original_.NIB);
        mainCode_->setText(original_.ND1);
        mainName_->setPlainText(view->ND1T);
        otherCode_->setText(original_.ND2);
        otherName_->setPlainText(view->ND2T);
    } else {
        sex_->setCurrentIndex(1);
    }
    for (QLineEdit* e : {f_, i_, o_}) {
        connect(e, &QLineEdit::textChanged, this, &PatientDialog::updateSave);
    }
    connect(born_, &QLineEdit::textChanged, this, &PatientDialog::updateSave);
    connect(born_, &QLineEdit::editingFinished, this, [this] {
        if (!born_->problem().isEmpty()) {
            showProblem(born_->problem());
        }
    });
    updateSave();  // and again on every change of the names and the date
}

void PatientDialog::setLookup(PatientLookup lookup) {
    lookup_ = std::move(lookup);
    lookupButton_->setVisible(adding_ && lookup_);
}

void PatientDialog::lookUp() {
    const QString asked = nib_->text().trimmed();
    if (!lookup_) {
        return;
    }
    if (asked.isEmpty()) {
        showLisNote(QString::fromUtf8(lis_window_texts::kLookupNoNumber));
        return;
    }
    lookupButton_->setEnabled(false);
    showLisNote(QString::fromUtf8(lis_window_texts::kLookupRunning));
    // The answer may come after the dialog is closed: then it is dropped.
    lookup_(asked, [self = QPointer<PatientDialog>(this), asked](std::optional<lis::LisPatient> found,
                                                                 QString note) {
        if (self != nullptr) {
            self->lookedUp(asked, found, note);
        }
    });
}

void PatientDialog::lookedUp(const QString& asked, const std::optional<lis::LisPatient>& found,
                             const QString& note) {
    lookupButton_->setEnabled(true);
    if (nib_->text().trimmed() != asked) {
        showLisNote({});  // the number was changed meanwhile: the answer is for another one
        return;
    }
    if (!found) {
        showLisNote(note.isEmpty() ? QString::fromUtf8(lis_window_texts::kLookupNotFound) : note);
        return;
    }
    const QString id = QString::fromStdString(found->id).trimmed();
    if (!id.isEmpty() && id != asked) {
        showLisNote(QString::fromUtf8(lis_window_texts::kLookupOtherPatient).arg(id));
        return;
    }
    f_->setText(QString::fromStdString(found->surname));
    i_->setText(QString::fromStdString(found->name));
    o_->setText(QString::fromStdString(found->patronymic));
    if (found->birthDate) {
        born_->setDate(QDate(found->birthDate->year, found->birthDate->month, found->birthDate->day));
    }
    if (found->sex != lis::Sex::Unknown) {
        sex_->setCurrentIndex(found->sex == lis::Sex::Male ? 0 : 1);
    }
    showLisNote(QString::fromUtf8(lis_window_texts::kLookupFound));
}

void PatientDialog::showLisNote(const QString& text) {
    lisNote_->setText(text);
    lisNote_->setVisible(!text.isEmpty());
}

void PatientDialog::updateSave() {
    // A name may hold a foreign character from elsewhere (a merged file): typing past it must not
    // make it acceptable, so the whole text is checked, not only what is typed.
    QString names;
    for (const QLineEdit* e : {f_, i_, o_}) {
        if (names.isEmpty() && !db::isPatientNameText(e->text())) {
            names =
                QStringLiteral("%1: допустимы только русские буквы, пробел и дефис").arg(e->accessibleName());
        }
    }
    // The date's problem is named once the user leaves the field, and withdrawn as soon as it is mended.
    const QString date = born_->problem();
    if (!names.isEmpty()) {
        showProblem(names);
    } else if (date.isEmpty()) {
        showProblem({});
    } else if (problem_->isVisibleTo(this)) {
        showProblem(date);
    }
    save_->setEnabled(names.isEmpty() && date.isEmpty() &&
                      (!f_->text().isEmpty() || !i_->text().isEmpty() || !o_->text().isEmpty()));
}

void PatientDialog::showProblem(const QString& text) {
    problem_->setText(text);
    problem_->setVisible(!text.isEmpty());
}

db::Patient PatientDialog::patient() const {
    db::Patient p = original_;
    p.F = f_->text();
    p.I = i_->text();
    p.O = o_->text();
    p.SEX = sex_->currentIndex() == 0;
    p.DATAR = born_->date().isValid() ? QDateTime(born_->date(), QTime(0, 0), Qt::UTC) : QDateTime();
    p.NIB = nib_->text().isEmpty() ? QString() : nib_->text();
    p.ND1 = mainCode_->text().isEmpty() ? QString() : mainCode_->text();
    p.ND2 = otherCode_->text().isEmpty() ? QString() : otherCode_->text();
    return p;
}

void PatientDialog::chooseMainDisease() {
    ClassifierDialog d(database_, mainCode_->text(), this);
    if (d.exec() == QDialog::Accepted) {
        setMainDisease(d.code(), d.name());
    }
}

void PatientDialog::chooseOtherDisease() {
    ClassifierDialog d(database_, otherCode_->text(), this);
    if (d.exec() == QDialog::Accepted) {
        setOtherDisease(d.code(), d.name());
    } else {
        setOtherDisease(otherCode_->text(), otherName_->toPlainText());
    }
}

void PatientDialog::setMainDisease(const QString& code, const QString& name) {
    mainCode_->setText(code);
    mainName_->setPlainText(name);
}

void PatientDialog::setOtherDisease(const QString& code, const QString& name) {
    otherCode_->setText(code);
    otherName_->setPlainText(name);
    // Two empty codes are no conflict: nothing was chosen.
    if (!code.isEmpty() && code == mainCode_->text()) {
        emit diseaseConflict(QString::fromUtf8(kSameDisease));
        otherCode_->clear();
        otherName_->clear();
    }
}

DeletePatientDialog::DeletePatientDialog(const QString& name, const QString& details, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("TDeleteOKDlg"));
    setWindowTitle(QStringLiteral("Подтверждение удаления пациента"));
    auto* layout = new QVBoxLayout(this);
    for (const QString& line :
         {QStringLiteral("Вы действительно хотите удалить информацию о пациенте:"), name, details,
          QStringLiteral("Внимание! Так же будет удалена информация обо всех"),
          QStringLiteral("исследованиях крови данного больного!")}) {
        auto* l = new QLabel(line, this);
        if (line == name) {
            QFont bold = l->font();
            bold.setBold(true);
            l->setFont(bold);
        }
        layout->addWidget(l);
    }
    auto* buttons = new QDialogButtonBox(this);
    auto* remove = buttons->addButton(QStringLiteral("&Удалить"), QDialogButtonBox::AcceptRole);
    remove->setObjectName(QStringLiteral("OKBtn"));
    auto* cancel = buttons->addButton(QStringLiteral("&Отмена"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("CancelBtn"));
    cancel->setDefault(true);  // a stray Enter deletes nothing
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

InfoDialog::InfoDialog(const QString& name, const QString& text, QWidget* parent)
    : QDialog(parent), memo_(new QPlainTextEdit(this)) {
    setObjectName(QStringLiteral("TDop_Info_Form"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    setWindowTitle(QStringLiteral("Доп. информация для ") + name);
    resize(520, 360);
    memo_->setObjectName(QStringLiteral("Memo_Dop_Info"));
    memo_->setAccessibleName(QStringLiteral("Дополнительная информация"));
    memo_->setPlainText(text);
    auto* buttons = new QDialogButtonBox(this);
    save_ = buttons->addButton(QStringLiteral("&Сохранить"), QDialogButtonBox::AcceptRole);
    auto* cancel = buttons->addButton(QStringLiteral("&Отмена"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("BitBtn_Cancel"));
    save_->setEnabled(false);
    connect(memo_, &QPlainTextEdit::textChanged, this, [this] { save_->setEnabled(true); });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(memo_);
    layout->addWidget(buttons);
}

}  // namespace torvel::app
