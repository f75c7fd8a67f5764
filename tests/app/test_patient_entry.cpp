// Entering a patient: the typed birth date, the name letters, the classifier's
// search and buttons, and the sort radios of the registry.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "app/pages/birth_date_edit.h"
#include "app/pages/classifier_dialog.h"
#include "app/pages/patient_dialog.h"
#include "app/pages/patients_page.h"
#include "db/patients.h"
#include "page_context.h"
#include "session/lis_sender.h"

namespace torvel::app {
namespace {

using testing::onNextDialog;
using testing::PageContext;
using testing::typeText;

TEST(BirthDate, TheUsualRussianFormsAreReadAndABadOneIsNamed) {
    const QDate today(2025, 6, 1);
    struct Case {
        const char* typed;
        QDate date;           // invalid: no date
        const char* problem;  // part of the message; "" for none
    };
    const Case cases[] = {
        {"20.07.1948", {1948, 7, 20}, ""},
        {" 2.7.1948 ", {1948, 7, 2}, ""},
        {"20/07/1948", {1948, 7, 20}, ""},
        {"20-07-1948", {1948, 7, 20}, ""},
        {"20 07 1948", {1948, 7, 20}, ""},
        {"20071948", {1948, 7, 20}, ""},
        {"20.07.48", {1948, 7, 20}, ""},
        {"200748", {1948, 7, 20}, ""},
        {"05.03.24", {2024, 3, 5}, ""},  // a two-digit year: the latest one not in the future
        {"05.03.26", {1926, 3, 5}, ""},
        {"1948-07-20", {1948, 7, 20}, ""},
        {"", {}, ""},
        {"   ", {}, ""},
        {"20.03.0000", {}, "«20.03.0000» не распознана"},
        {"31.02.1950", {}, "«31.02.1950» не распознана"},
        {"20.13.1948", {}, "не распознана"},
        {"20.07", {}, "«20.07» не распознана"},
        {"20.07.1948г", {}, "не распознана"},
        {"2007194", {}, "не распознана"},
        {"вчера", {}, "«вчера» не распознана"},
        {"31.12.1899", {}, "от 01.01.1900"},
        {"02.06.2025", {}, "от 01.01.1900 до 01.06.2025"},
    };
    for (const auto& c : cases) {
        const TypedDate t = readBirthDate(QString::fromUtf8(c.typed), today);
        EXPECT_EQ(t.date, c.date) << c.typed;
        EXPECT_EQ(t.problem.isEmpty(), *c.problem == '\0') << c.typed << ": " << t.problem.toStdString();
        EXPECT_TRUE(t.problem.contains(QString::fromUtf8(c.problem)))
            << c.typed << ": " << t.problem.toStdString();
    }
}

// Typed as a keyboard does, then Enter (leaving the field).
void typeDate(BirthDateEdit* edit, const QString& text) {
    edit->clear();
    typeText(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}

TEST(PatientDialog, TypedBirthDateIsReadOrNamedAndMayStayEmpty) {
    PageContext pc;
    PatientDialog d(*pc.database, std::nullopt);
    auto* born = d.findChild<BirthDateEdit*>(QStringLiteral("DateTimePicker_DATAR"));
    auto* problem = d.findChild<QLabel*>(QStringLiteral("Label_Problem"));
    ASSERT_NE(born, nullptr);
    typeText(d.findChild<QLineEdit*>(QStringLiteral("Edit_F")), QStringLiteral("Иванов"));
    EXPECT_TRUE(born->text().isEmpty());  // a new patient has no date until one is given
    EXPECT_TRUE(d.saveButton()->isEnabled());
    EXPECT_FALSE(d.patient().DATAR.isValid());

    typeDate(born, QStringLiteral("20071948"));
    EXPECT_EQ(born->text(), QStringLiteral("20.07.1948"));  // shown in the one form
    EXPECT_EQ(d.patient().DATAR.date(), QDate(1948, 7, 20));
    EXPECT_TRUE(d.saveButton()->isEnabled());

    typeDate(born, QStringLiteral("20.07"));
    EXPECT_FALSE(d.saveButton()->isEnabled());
    EXPECT_FALSE(problem->isHidden());
    EXPECT_TRUE(problem->text().contains(QStringLiteral("«20.07» не распознана")))
        << problem->text().toStdString();
    typeText(born, QStringLiteral(".48"));  // mended: the message goes at once
    EXPECT_TRUE(problem->isHidden());
    EXPECT_TRUE(d.saveButton()->isEnabled());

    born->clear();
    EXPECT_TRUE(d.saveButton()->isEnabled());
    EXPECT_FALSE(d.patient().DATAR.isValid());
}

// F2 on a patient without a birth date and "Сохранить": the date stays empty.
TEST(PatientsPage, EditingKeepsAnEmptyBirthDate) {
    PageContext pc;
    db::Patient p;
    p.F = QStringLiteral("Бездатов");
    const qint64 nn = db::PatientRepository(*pc.database).insert(p);
    PatientsPage page(pc.context);
    page.selectPatient(nn);
    ASSERT_EQ(pc.patient.nn(), nn);
    bool saved = false;
    onNextDialog([&](QWidget* w) {
        auto* d = static_cast<PatientDialog*>(w);
        EXPECT_TRUE(d->findChild<BirthDateEdit*>()->text().isEmpty());
        saved = d->saveButton()->isEnabled();
        d->saveButton()->click();
    });
    page.editPatient();
    EXPECT_TRUE(saved);
    EXPECT_FALSE(db::PatientRepository(*pc.database).get(nn)->DATAR.isValid());
}

// Russian letters with Ё and ё, space and hyphen; nothing from outside, anywhere in the name.
TEST(PatientDialog, NamesTakeEveryRussianLetterAndNothingElse) {
    PageContext pc;
    PatientDialog d(*pc.database, std::nullopt);
    auto* f = d.findChild<QLineEdit*>(QStringLiteral("Edit_F"));
    struct Case {
        QString typed;
        QString kept;
    };
    const Case cases[] = {
        {QStringLiteral("Ёлкин"), QStringLiteral("Ёлкин")},
        {QStringLiteral("ёж"), QStringLiteral("ёж")},
        {QStringLiteral("Ли") + QChar(0x4E2D) + QStringLiteral("н"),
         QStringLiteral("Лин")},                      // above Cyrillic
        {QStringLiteral("Ѐж"), QStringLiteral("ж")},  // Cyrillic, not Russian
        {QStringLiteral("Ив.ан,ов"), QStringLiteral("Иванов")},
    };
    for (const auto& c : cases) {
        f->clear();
        typeText(f, c.typed);
        EXPECT_EQ(f->text(), c.kept) << c.typed.toStdString();
    }

    // A name that came with a foreign character (a merged file) is checked whole:
    // typing on does not make it acceptable.
    db::PatientView v;
    v.patient.F = QStringLiteral("Smith");
    v.patient.I = QStringLiteral("Иван");
    PatientDialog edit(*pc.database, v);
    auto* problem = edit.findChild<QLabel*>(QStringLiteral("Label_Problem"));
    EXPECT_FALSE(edit.saveButton()->isEnabled());
    EXPECT_TRUE(problem->text().startsWith(QStringLiteral("Фамилия: допустимы только русские буквы")));
    auto* editF = edit.findChild<QLineEdit*>(QStringLiteral("Edit_F"));
    typeText(editF, QStringLiteral("1x"));
    EXPECT_FALSE(edit.saveButton()->isEnabled());
    editF->setText(QStringLiteral("Смит"));
    EXPECT_TRUE(edit.saveButton()->isEnabled());
    EXPECT_TRUE(problem->isHidden());
}

TEST(ClassifierDialog, FindsByCodeOrWordsShowsCodesAndHasOkAndCancel) {
    PageContext pc;
    ClassifierDialog d(*pc.database, QString());
    EXPECT_EQ(d.okButton()->text(), QStringLiteral("OK"));
    EXPECT_FALSE(d.okButton()->isEnabled());  // nothing chosen yet
    auto* cancel = d.findChild<QPushButton*>(QStringLiteral("Button_Cancel"));
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text(), QStringLiteral("Отмена"));
    auto* found = d.findChild<QLabel*>(QStringLiteral("Label_Found"));

    struct Case {
        QString typed;
        QString code;  // of the first disease found
        QString count;
    };
    const Case cases[] = {
        {QStringLiteral("I21.1"), QStringLiteral("I21.1"), QStringLiteral("1 из 1")},
        {QStringLiteral("i21,0"), QStringLiteral("I21.0"), QStringLiteral("1 из 1")},  // case, comma
        {QStringLiteral("d68"), QStringLiteral("D68.0"), QStringLiteral("1 из 2")},
        {QStringLiteral("инфаркт НИЖНЕЙ"), QStringLiteral("I21.1"), QStringLiteral("1 из 1")},
        {QStringLiteral("легочная эмболия без"), QStringLiteral("I26.9"),
         QStringLiteral("1 из 1")},  // ё as е
    };
    for (const auto& c : cases) {
        d.searchField()->setText(c.typed);
        QTest::keyClick(d.searchField(), Qt::Key_Return);  // searches; does not close the dialog
        ASSERT_NE(d.tree()->currentItem(), nullptr) << c.typed.toStdString();
        EXPECT_EQ(d.tree()->currentItem()->text(ClassifierDialog::CodeColumn), c.code)
            << c.typed.toStdString();
        EXPECT_EQ(found->text(), c.count) << c.typed.toStdString();
        EXPECT_EQ(d.result(), 0);
    }
    d.searchField()->setText(QStringLiteral("d68"));
    d.findNext();
    d.findNext();  // the next match
    EXPECT_EQ(d.tree()->currentItem()->text(ClassifierDialog::CodeColumn), QStringLiteral("D68.3"));
    d.searchField()->setText(QStringLiteral("холера"));
    d.findNext();
    EXPECT_EQ(found->text(), QStringLiteral("Не найдено"));

    EXPECT_TRUE(d.okButton()->isEnabled());
    d.okButton()->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.code(), QStringLiteral("D68.3"));
    EXPECT_EQ(
        d.name(),
        QStringLiteral("Геморрагические нарушения, обусловленные циркулирующими в крови антикоагулянтами"));

    ClassifierDialog other(*pc.database, QStringLiteral("I10"));
    auto* otherCancel = other.findChild<QPushButton*>(QStringLiteral("Button_Cancel"));
    otherCancel->click();
    EXPECT_EQ(other.result(), QDialog::Rejected);
    EXPECT_TRUE(other.code().isEmpty());
}

// A sort radio checked by a screen reader's "toggle", or by code, sorts as a click does.
TEST(PatientsPage, SortRadiosActOnTheirCheckedState) {
    PageContext pc;
    PatientsPage page(pc.context);
    page.show();
    const auto& m = *page.model();
    const auto firstOf = [&](int c) { return m.data(m.index(0, c), Qt::DisplayRole).toString(); };
    auto* byDate = page.findChild<QRadioButton*>(QStringLiteral("RadioButton_DATAR"));
    QAccessibleInterface* radio = QAccessible::queryAccessibleInterface(byDate);
    ASSERT_NE(radio, nullptr);
    ASSERT_NE(radio->actionInterface(), nullptr);
    ASSERT_TRUE(radio->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    radio->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(byDate->isChecked());
    EXPECT_EQ(firstOf(PatientListModel::DATAR), QStringLiteral("01.01.1930"));
    EXPECT_TRUE(m.headerData(PatientListModel::DATAR, Qt::Horizontal, Qt::DisplayRole)
                    .toString()
                    .endsWith(QStringLiteral(" ^")));

    page.findChild<QRadioButton*>(QStringLiteral("RadioButton_NIB"))->setChecked(true);
    EXPECT_TRUE(m.headerData(PatientListModel::NIB, Qt::Horizontal, Qt::DisplayRole)
                    .toString()
                    .endsWith(QStringLiteral(" ^")));
    page.findChild<QRadioButton*>(QStringLiteral("RadioButton_F"))->setChecked(true);
    EXPECT_TRUE(m.headerData(PatientListModel::F, Qt::Horizontal, Qt::DisplayRole)
                    .toString()
                    .endsWith(QStringLiteral(" ^")));
}

// The look-up fills the fields from the LIS's patient for the user to confirm, and leaves them as they
// were, with a note in the dialog, when there is no answer, no such patient or another patient.
TEST(PatientDialog, TheLisLookUpFillsTheFieldsOrLeavesThemWithANote) {
    lis::LisPatient found{"И-1234", "Сидорова", "Анна", "Павловна", lis::Date{1961, 3, 8}, lis::Sex::Female};
    lis::LisPatient other = found;
    other.id = "И-9999";
    struct Case {
        std::optional<lis::LisPatient> answer;
        const char* note;  // what the sender says with no patient
        bool filled;
        const char* shown;  // the dialog's note
    };
    const Case cases[] = {
        {found, "", true, "Данные пациента получены из ЛИС: проверьте их и сохраните."},
        {std::nullopt, "ЛИС не ответила за 15 с.", false, "ЛИС не ответила за 15 с."},
        {std::nullopt, "", false, "ЛИС не нашла пациента с этим номером истории болезни."},
        {other, "", false,
         "ЛИС ответила данными другого пациента (история болезни И-9999): поля оставлены без изменений."},
    };
    PageContext pc;
    const int patientsBefore = db::PatientRepository(*pc.database).count();
    for (const auto& c : cases) {
        PatientDialog d(*pc.database, std::nullopt);
        EXPECT_TRUE(d.lookupButton()->isHidden()) << "only with a look-up";
        QStringList asked;
        d.setLookup([&](const QString& number, session::LisSender::LookupDone done) {
            asked << number;
            done(c.answer, QString::fromUtf8(c.note));
        });
        EXPECT_FALSE(d.lookupButton()->isHidden());
        EXPECT_FALSE(d.lookupButton()->accessibleName().isEmpty());
        typeText(d.findChild<QLineEdit*>(QStringLiteral("Edit_F")), QStringLiteral("Петров"));
        typeText(d.findChild<QLineEdit*>(QStringLiteral("Edit_NIB")), QStringLiteral("И-1234"));
        const db::Patient before = d.patient();
        d.lookupButton()->click();
        EXPECT_EQ(asked, QStringList(QStringLiteral("И-1234")));
        EXPECT_EQ(d.lisNote()->text(), QString::fromUtf8(c.shown));
        EXPECT_FALSE(d.lisNote()->isHidden());
        EXPECT_TRUE(d.lookupButton()->isEnabled()) << "it may be asked again";
        const db::Patient after = d.patient();
        if (c.filled) {
            EXPECT_EQ(after.F, QStringLiteral("Сидорова"));
            EXPECT_EQ(after.I, QStringLiteral("Анна"));
            EXPECT_EQ(after.O, QStringLiteral("Павловна"));
            EXPECT_EQ(after.DATAR.date(), QDate(1961, 3, 8));
            EXPECT_FALSE(after.SEX);
            EXPECT_EQ(after.NIB, QStringLiteral("И-1234"));
            EXPECT_TRUE(d.saveButton()->isEnabled());
        } else {
            EXPECT_EQ(after.F, before.F);
            EXPECT_EQ(after.I, before.I);
            EXPECT_EQ(after.DATAR, before.DATAR);
            EXPECT_EQ(after.SEX, before.SEX);
        }
        EXPECT_EQ(d.result(), 0) << "the user confirms: nothing is saved by the look-up";
    }
    EXPECT_EQ(db::PatientRepository(*pc.database).count(), patientsBefore);
}

// An answer after the dialog is gone, or for a number changed meanwhile, changes nothing; editing a
// patient offers no look-up; an empty number is not asked for.
TEST(PatientDialog, ALateOrStaleLisAnswerIsDropped) {
    PageContext pc;
    session::LisSender::LookupDone pending;
    const auto keep = [&](const QString&, session::LisSender::LookupDone done) { pending = std::move(done); };
    const lis::LisPatient found{"77", "Сидорова", "Анна", "", std::nullopt, lis::Sex::Unknown};
    {
        auto d = std::make_unique<PatientDialog>(*pc.database, std::nullopt);
        d->setLookup(keep);
        d->lookupButton()->click();
        EXPECT_FALSE(pending) << "no number, no question";
        EXPECT_EQ(d->lisNote()->text(), QStringLiteral("Введите номер истории болезни для запроса в ЛИС."));
        typeText(d->findChild<QLineEdit*>(QStringLiteral("Edit_NIB")), QStringLiteral("77"));
        d->lookupButton()->click();
        ASSERT_TRUE(pending);
        EXPECT_FALSE(d->lookupButton()->isEnabled()) << "one question at a time";
        EXPECT_EQ(d->lisNote()->text(), QStringLiteral("Запрос в ЛИС…"));
        typeText(d->findChild<QLineEdit*>(QStringLiteral("Edit_NIB")), QStringLiteral("8"));
        pending(found, {});
        EXPECT_TRUE(d->patient().F.isEmpty()) << "the answer was for 77, the field says 778";
        EXPECT_TRUE(d->lookupButton()->isEnabled());
        d->lookupButton()->click();
        d.reset();
        pending(found, {});  // the dialog is gone: nothing to fill, no crash
    }
    const auto v = db::PatientRepository(*pc.database).list(db::PatientOrder::F, 1).front();
    PatientDialog edit(*pc.database, v);
    edit.setLookup(keep);
    EXPECT_TRUE(edit.lookupButton()->isHidden()) << "only when adding a patient";
}

// The registry at the smallest screen it is made for, for people to look at.
TEST(PatientsPage, RendersAt1024x768) {
    PageContext pc;
    PatientsPage page(pc.context);
    page.resize(1024, 680);
    page.show();
    const QString dir = QStringLiteral(TORVEL_SCREENSHOTS);
    QDir().mkpath(dir);
    EXPECT_TRUE(page.grab().toImage().save(dir + QStringLiteral("/patients-1024x768.png")));
    PatientDialog d(*pc.database, std::nullopt);
    d.setLookup([](const QString&, session::LisSender::LookupDone done) {
        done(std::nullopt, QStringLiteral("ЛИС не ответила за 15 с."));
    });
    d.show();
    typeDate(d.findChild<BirthDateEdit*>(), QStringLiteral("31.02.1950"));
    typeText(d.findChild<QLineEdit*>(QStringLiteral("Edit_NIB")), QStringLiteral("И-1234"));
    d.lookUp();
    EXPECT_TRUE(d.grab().toImage().save(dir + QStringLiteral("/patient-dialog.png")));
    ClassifierDialog c(*pc.database, QStringLiteral("I21.0"));
    c.show();
    EXPECT_TRUE(c.grab().toImage().save(dir + QStringLiteral("/classifier-dialog.png")));
}

}  // namespace
}  // namespace torvel::app
