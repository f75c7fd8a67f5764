// The registry page on its own, on a seeded database.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include "app/pages/classifier_dialog.h"
#include "app/pages/new_study_dialog.h"
#include "app/pages/patient_dialog.h"
#include "app/pages/patients_page.h"
#include "app/pages/studies_page.h"
#include "db/classifier.h"
#include "db/studies.h"
#include "page_context.h"
#include "tests/support/pg_server.h"

namespace torvel::app {
namespace {

using testing::onNextDialog;
using testing::PageContext;
using testing::typeText;

QStringList column(const PatientListModel& m, int c, int rows) {
    QStringList out;
    for (int r = 0; r < rows; ++r) {
        out << m.data(m.index(r, c), Qt::DisplayRole).toString();
    }
    return out;
}

QString header(const PatientListModel& m, int c) {
    return m.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
}

TEST(PatientsPage, SortsInRussianOrderAndMarksTheSortColumn) {
    PageContext pc;
    PatientsPage page(pc.context);
    const auto& m = *page.model();
    EXPECT_EQ(m.rowCount(), 30);
    // Ё sorts with Е: Егоров, Егорова, Ёлкина.
    EXPECT_EQ(column(m, PatientListModel::F, 3), (QStringList{"Абрамова", "Андреев", "Борисова"}));
    const QStringList all = column(m, PatientListModel::F, 30);
    EXPECT_LT(all.indexOf(QStringLiteral("Егорова")), all.indexOf(QStringLiteral("Ёлкина")));
    EXPECT_LT(all.indexOf(QStringLiteral("Ёлкина")), all.indexOf(QStringLiteral("Захаров")));
    EXPECT_EQ(header(m, PatientListModel::F), QStringLiteral("Фамилия ^"));
    EXPECT_TRUE(m.headerData(PatientListModel::F, Qt::Horizontal, Qt::FontRole).value<QFont>().bold());
    EXPECT_EQ(pc.patient.patient()->F, QStringLiteral("Абрамова"));  // the first row is current

    page.grid()->setCurrentIndex(m.index(static_cast<int>(all.indexOf(QStringLiteral("Ким"))), 0));
    page.sortBy(db::PatientOrder::DATAR);
    EXPECT_EQ(column(m, PatientListModel::DATAR, 1), QStringList{"01.01.1930"});
    // A click on the "Имя" title: only that column is marked, its radio button checked.
    emit page.grid()->horizontalHeader()->sectionClicked(PatientListModel::I);
    EXPECT_EQ(header(m, PatientListModel::I), QStringLiteral("Имя ^"));
    EXPECT_EQ(header(m, PatientListModel::DATAR), QStringLiteral("Дата рождения"));
    EXPECT_EQ(header(m, PatientListModel::F), QStringLiteral("Фамилия"));
    EXPECT_TRUE(page.findChild<QRadioButton*>(QStringLiteral("RadioButton_I"))->isChecked());
    EXPECT_EQ(pc.patient.patient()->F, QStringLiteral("Ким"));  // the current patient stays current
    EXPECT_EQ(page.model()->row(page.grid()->currentIndex().row())->patient.F, QStringLiteral("Ким"));
    emit page.grid()->horizontalHeader()->sectionClicked(PatientListModel::Age);  // not sortable
    EXPECT_EQ(page.model()->order(), db::PatientOrder::I);
}

// Column widths live in the settings: a resized column comes back at its width.
TEST(PatientsPage, ColumnWidthsAreKeptInTheSettings) {
    PageContext pc;
    {
        PatientsPage page(pc.context);
        EXPECT_GE(page.grid()->columnWidth(PatientListModel::NIB), 128);  // at least the initial width
        page.grid()->setColumnWidth(PatientListModel::NIB, 201);
    }
    EXPECT_EQ(pc.settings.conf.value("DBGrid_Patients", "Column_NIB_Width"), 201);
    PatientsPage again(pc.context);
    EXPECT_EQ(again.grid()->columnWidth(PatientListModel::NIB), 201);
}

TEST(PatientsPage, CellsShowSexAndNotesInTheirColours) {
    PageContext pc;
    PatientsPage page(pc.context);
    const auto& m = *page.model();
    const int ivanov = static_cast<int>(column(m, PatientListModel::F, 30).indexOf(QStringLiteral("Иванов")));
    const int abramova = 0;
    const QModelIndex sex = m.index(ivanov, PatientListModel::SEX);
    EXPECT_EQ(m.data(sex, Qt::DisplayRole).toString(), QStringLiteral("муж."));
    EXPECT_EQ(m.data(sex, Qt::ForegroundRole).value<QBrush>().color(), QColor(0, 0, 255));
    EXPECT_EQ(m.data(m.index(abramova, PatientListModel::SEX), Qt::ForegroundRole).value<QBrush>().color(),
              QColor(255, 0, 0));
    const QModelIndex note = m.index(ivanov, PatientListModel::INF);  // the first seeded patient has a note
    EXPECT_EQ(m.data(note, Qt::DisplayRole).toString(), QStringLiteral("Есть данные"));
    EXPECT_EQ(m.data(note, Qt::BackgroundRole).value<QBrush>().color(), QColor(0, 128, 0));
    EXPECT_EQ(m.data(m.index(abramova, PatientListModel::INF), Qt::DisplayRole).toString(), QString());
    const QString name = db::diseaseName(*pc.database, QStringLiteral("I48.0"));
    EXPECT_FALSE(name.isEmpty());
    EXPECT_EQ(m.data(m.index(ivanov, PatientListModel::ND1T), Qt::DisplayRole).toString(), name);
}

// Names take Russian letters, space and hyphen; "Сохранить" needs one of the three names.
TEST(PatientDialog, NameFilterAndTheSaveRule) {
    PageContext pc;
    PatientDialog d(*pc.database, std::nullopt);
    auto* f = d.findChild<QLineEdit*>(QStringLiteral("Edit_F"));
    auto* o = d.findChild<QLineEdit*>(QStringLiteral("Edit_O"));
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Добавить пациента"));
    EXPECT_FALSE(d.saveButton()->isEnabled());
    EXPECT_EQ(d.findChild<QComboBox*>(QStringLiteral("ComboBox_SEX"))->currentText(),
              QStringLiteral("Женский"));
    // No birth date until one is given (typed dates: test_patient_entry.cpp).
    EXPECT_TRUE(d.findChild<QLineEdit*>(QStringLiteral("DateTimePicker_DATAR"))->text().isEmpty());

    struct Case {
        QString typed;
        QString kept;
    };
    const Case cases[] = {
        {QStringLiteral("Smith12"), QString()},
        {QStringLiteral("Ёж"), QStringLiteral("Ёж")},  // Ё is a letter of the alphabet too
        {QStringLiteral("ёж"), QStringLiteral("ёж")},
        {QStringLiteral("Анна-Мария Ли"), QStringLiteral("Анна-Мария Ли")},
        {QStringLiteral("Ив.ан,ов"), QStringLiteral("Иванов")},
    };
    for (const auto& c : cases) {
        f->clear();
        typeText(f, c.typed);
        EXPECT_EQ(f->text(), c.kept) << c.typed.toStdString();
    }
    f->clear();
    EXPECT_FALSE(d.saveButton()->isEnabled());
    typeText(o, QStringLiteral("Петрович"));
    EXPECT_TRUE(d.saveButton()->isEnabled());  // a patronymic alone will do
    o->clear();
    EXPECT_FALSE(d.saveButton()->isEnabled());
}

TEST(PatientDialog, TheAdditionalDiseaseCannotBeTheMainOne) {
    PageContext pc;
    PatientDialog d(*pc.database, std::nullopt);
    QStringList conflicts;
    QObject::connect(&d, &PatientDialog::diseaseConflict, [&](const QString& t) { conflicts << t; });
    d.setMainDisease(QStringLiteral("I10"), QStringLiteral("Эссенциальная гипертензия"));
    d.setOtherDisease(QStringLiteral("I21.0"), QStringLiteral("Инфаркт"));
    EXPECT_TRUE(conflicts.isEmpty());
    d.setOtherDisease(QStringLiteral("I10"), QStringLiteral("Эссенциальная гипертензия"));
    EXPECT_EQ(conflicts, QStringList{"Код дополнительного заболевания, не может совпадать с основным!"});
    EXPECT_EQ(d.patient().ND2, QString());
    EXPECT_EQ(d.findChild<QPlainTextEdit*>(QStringLiteral("Memo_Dop_Zab"))->toPlainText(), QString());
    EXPECT_EQ(d.patient().ND1, QStringLiteral("I10"));
}

TEST(ClassifierDialog, OpensThePathOfTheCodeAndChoosesOnlyDiseases) {
    PageContext pc;
    ClassifierDialog d(*pc.database, QStringLiteral("I21.0"));
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Классификатор заболеваний"));
    QTreeWidgetItem* chosen = d.tree()->currentItem();
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->text(0), QStringLiteral("Острый трансмуральный инфаркт передней стенки миокарда"));
    d.choose(chosen->parent());  // a category: nothing happens
    EXPECT_EQ(d.result(), 0);
    EXPECT_TRUE(d.code().isEmpty());
    d.choose(chosen);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.code(), QStringLiteral("I21.0"));

    ClassifierDialog empty(*pc.database, QString());
    EXPECT_EQ(empty.tree()->currentItem(), nullptr);
    for (int i = 0; i < empty.tree()->topLevelItemCount(); ++i) {
        EXPECT_FALSE(empty.tree()->topLevelItem(i)->isExpanded());
    }
}

TEST(PatientsPage, AddsEditsAndDeletesThroughItsCommands) {
    PageContext pc;
    PatientsPage page(pc.context);
    QAction* add = pc.actions.value(QStringLiteral("Action_Add_Patients"));
    ASSERT_NE(add, nullptr);
    EXPECT_TRUE(add->isEnabled());

    onNextDialog([](QWidget* dialog) {
        typeText(dialog->findChild<QLineEdit*>(QStringLiteral("Edit_F")), QStringLiteral("Алексеева"));
        typeText(dialog->findChild<QLineEdit*>(QStringLiteral("Edit_I")), QStringLiteral("Вера"));
        dialog->findChild<QPushButton*>(QStringLiteral("BitBtn_Save"))->click();
    });
    add->trigger();
    EXPECT_EQ(page.model()->rowCount(), 31);
    ASSERT_TRUE(pc.patient.patient().has_value());
    EXPECT_EQ(pc.patient.patient()->F, QStringLiteral("Алексеева"));
    EXPECT_FALSE(pc.patient.patient()->SEX);
    EXPECT_EQ(page.findChild<QLabel*>(QStringLiteral("Label_Count_Patients"))->text(), QStringLiteral("31"));

    // A cancelled edit changes nothing; a saved one is written and stays current.
    onNextDialog(
        [](QWidget* dialog) { dialog->findChild<QPushButton*>(QStringLiteral("BitBtn_Cancel"))->click(); });
    pc.actions.value(QStringLiteral("Action_Edit_Patients"))->trigger();
    onNextDialog([](QWidget* dialog) {
        typeText(dialog->findChild<QLineEdit*>(QStringLiteral("Edit_O")), QStringLiteral("Павловна"));
        dialog->findChild<QPushButton*>(QStringLiteral("BitBtn_Save"))->click();
    });
    pc.actions.value(QStringLiteral("Action_Edit_Patients"))->trigger();
    EXPECT_EQ(pc.patient.patient()->O, QStringLiteral("Павловна"));

    // Кузнецов has three studies: deleting him deletes them too; a cancel deletes nothing.
    const db::StudyRepository studies(*pc.database);
    const int before = studies.countAll();
    page.selectPatient(db::PatientRepository(*pc.database)
                           .findByNameAndBirth(QStringLiteral("Кузнецов"), QStringLiteral("Алексей"),
                                               QStringLiteral("Иванович"),
                                               QDateTime(QDate(1965, 7, 20), QTime(0, 0), Qt::UTC))
                           .value());
    ASSERT_EQ(studies.countForPatient(pc.patient.nn()), 3);
    onNextDialog(
        [](QWidget* dialog) { dialog->findChild<QPushButton*>(QStringLiteral("CancelBtn"))->click(); });
    pc.actions.value(QStringLiteral("Action_Del_Patients"))->trigger();
    EXPECT_EQ(studies.countAll(), before);
    QString asked;
    onNextDialog([&](QWidget* dialog) {
        asked = dialog->windowTitle();
        dialog->findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
    });
    pc.actions.value(QStringLiteral("Action_Del_Patients"))->trigger();
    EXPECT_EQ(asked, QStringLiteral("Подтверждение удаления пациента"));
    EXPECT_EQ(studies.countAll(), before - 3);
    EXPECT_EQ(page.model()->rowCount(), 30);
    EXPECT_NE(pc.patient.patient()->F, QStringLiteral("Кузнецов"));
    EXPECT_EQ(page.findChild<QLabel*>(QStringLiteral("Label_Count_Labdata"))->text(),
              QString::number(before - 3));
}

// "Всего исследований" and "Исследований" count a study as soon as its row is written (a running
// study announces each write) and drop it as soon as it is deleted on the study list.
TEST(PatientsPage, TheStudyCountersFollowAWrittenAndADeletedStudyAtOnce) {
    PageContext pc;
    PatientsPage page(pc.context);
    StudiesPage list(pc.context);
    const db::StudyRepository studies(*pc.database);
    const auto counters = [&] {
        return std::pair{
            page.findChild<QLabel*>(QStringLiteral("Label_Count_Labdata"))->text().toInt(),
            page.findChild<QLabel*>(QStringLiteral("Label_Count_Labdata_Patient"))->text().toInt()};
    };
    const qint64 nn = pc.patient.nn();
    ASSERT_NE(nn, 0);
    const auto before = counters();
    ASSERT_EQ(before, std::pair(studies.countAll(), studies.countForPatient(nn)));

    const qint64 id = studies.create(nn, db::nowLocal(), 0);
    emit pc.window.studyWritten(id);
    EXPECT_EQ(counters(), std::pair(before.first + 1, before.second + 1));

    list.grid()->setCurrentIndex(list.model()->index(list.model()->rowOf(id), 0));
    ASSERT_EQ(pc.study.id(), id);
    onNextDialog([](QWidget* dialog) { dialog->findChild<QPushButton*>(QStringLiteral("OKBtn"))->click(); });
    list.deleteStudy();
    EXPECT_EQ(counters(), before);
}

// "Редактировать запись": the birth date in place, a diagnosis through the classifier.
TEST(PatientsPage, EditsBirthDateAndDiagnosisInTheList) {
    PageContext pc;
    PatientsPage page(pc.context);
    auto& m = *page.model();
    const int row = static_cast<int>(column(m, PatientListModel::F, 30).indexOf(QStringLiteral("Ёлкина")));
    page.grid()->setCurrentIndex(m.index(row, PatientListModel::DATAR));
    EXPECT_TRUE(m.flags(m.index(row, PatientListModel::DATAR)) & Qt::ItemIsEditable);
    EXPECT_FALSE(m.flags(m.index(row, PatientListModel::F)) & Qt::ItemIsEditable);
    EXPECT_TRUE(m.setData(m.index(row, PatientListModel::DATAR), QDate(1989, 11, 6), Qt::EditRole));
    QApplication::processEvents();
    EXPECT_EQ(pc.patient.patient()->F, QStringLiteral("Ёлкина"));
    EXPECT_EQ(db::PatientRepository(*pc.database).get(pc.patient.nn())->DATAR.date(), QDate(1989, 11, 6));
    EXPECT_EQ(pc.patient.patient()->DATAR.date(), QDate(1989, 11, 6));

    page.grid()->setCurrentIndex(m.index(page.grid()->currentIndex().row(), PatientListModel::ND1));
    QString chosen;
    onNextDialog([&](QWidget* w) {
        auto* d = static_cast<ClassifierDialog*>(w);
        QTreeWidgetItem* n = d->tree()->topLevelItem(0);
        for (int level = 0; level < 3; ++level) {
            n->setExpanded(true);
            n = n->child(0);
        }
        d->choose(n);
        chosen = d->code();
    });
    pc.actions.value(QStringLiteral("Action_Edit"))->trigger();
    EXPECT_FALSE(chosen.isEmpty());
    EXPECT_EQ(pc.patient.patient()->F, QStringLiteral("Ёлкина"));
    EXPECT_EQ(pc.patient.patient()->ND1, chosen);
}

QPushButton* button(QWidget* dialog, const QString& caption) {
    for (auto* b : dialog->findChildren<QPushButton*>()) {
        if (b->text() == caption) {
            return b;
        }
    }
    return nullptr;
}

// "Добавить нового", a new patient, then "&Начать": the study is for the new patient with the
// period of the second showing; "&Отмена" and a second "Добавить нового" start nothing.
TEST(NewStudyDialog, AddingANewPatientAsksOnceMoreForThem) {
    PageContext pc;
    PatientsPage page(pc.context);
    const auto first = pc.patient.nn();
    onNextDialog([](QWidget* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Выбор параметров нового исследования"));
        EXPECT_EQ(d->findChild<QComboBox*>(QStringLiteral("ComboBox_Period"))->itemText(0),
                  QStringLiteral("нет"));
        button(d, QStringLiteral("&Отмена"))->click();
    });
    EXPECT_EQ(askNewStudy(pc.context, nullptr).kind, acquisition::NewStudyDecision::Kind::Cancel);

    onNextDialog([](QWidget* d) {
        button(d, QStringLiteral("Добавить нового"))->click();
        onNextDialog([](QWidget* patient) {
            typeText(patient->findChild<QLineEdit*>(QStringLiteral("Edit_F")), QStringLiteral("Новикова"));
            patient->findChild<QPushButton*>(QStringLiteral("BitBtn_Save"))->click();
            onNextDialog([](QWidget* again) {
                EXPECT_EQ(again->findChild<QLabel*>(QStringLiteral("Label_FIO_Pat"))->text().trimmed(),
                          QStringLiteral("Новикова"));
                again->findChild<QComboBox*>(QStringLiteral("ComboBox_Period"))->setCurrentIndex(3);
                button(again, QStringLiteral("&Начать"))->click();
            });
        });
    });
    const auto started = askNewStudy(pc.context, nullptr);
    EXPECT_EQ(started.kind, acquisition::NewStudyDecision::Kind::Start);
    EXPECT_EQ(started.period, 3);
    EXPECT_NE(pc.patient.nn(), first);
    EXPECT_EQ(pc.patient.patient()->F, QStringLiteral("Новикова"));

    onNextDialog([](QWidget* d) {
        button(d, QStringLiteral("Добавить нового"))->click();
        onNextDialog([](QWidget* patient) {
            patient->findChild<QPushButton*>(QStringLiteral("BitBtn_Cancel"))->click();
            onNextDialog([](QWidget* again) { button(again, QStringLiteral("Добавить нового"))->click(); });
        });
    });
    EXPECT_EQ(askNewStudy(pc.context, nullptr).kind, acquisition::NewStudyDecision::Kind::Cancel);
}

// Thousands of patients: the list is not read whole, yet its end is there at once and in order.
TEST(PatientsPage, LargeListJumpsToItsEnd) {
    PageContext pc;
    {
        db::Database::Transaction t(*pc.database);
        db::PatientRepository patients(*pc.database);
        for (int k = 0; k < 3000; ++k) {
            db::Patient p;
            p.F = QStringLiteral("Пациент");
            p.I = QString::number(k);
            patients.insert(p);
        }
        db::Patient last;
        last.F = QStringLiteral("яшин");
        patients.insert(last);
        t.commit();
    }
    PatientsPage page(pc.context);
    EXPECT_EQ(page.model()->rowCount(), 3031);
    page.grid()->scrollToBottom();
    EXPECT_EQ(page.model()->row(3030)->patient.F, QStringLiteral("яшин"));
    const qint64 last = page.model()->row(3030)->patient.NN;
    page.selectPatient(last);
    EXPECT_EQ(page.grid()->currentIndex().row(), 3030);
    EXPECT_EQ(pc.patient.nn(), last);
}

// The same registry on a server database reads as on a file: every order gives
// the same rows in the same sequence, patients without a birth date or history
// number first, and the current patient stays current through each sort.
TEST(PatientsPage, AServerDatabaseListsAndPositionsAsAFile) {
    if (!torvel::testing::testServerUrl()) {
        GTEST_SKIP() << torvel::testing::kNoServer;
    }
    PageContext file(testing::Backend::File);
    PageContext server(testing::Backend::Server);
    for (PageContext* pc : {&file, &server}) {
        for (const char* surname : {"Юдин", "Алексеева", "Жуков"}) {
            db::Patient p;
            p.F = QString::fromUtf8(surname);
            p.I = QStringLiteral("Олег");
            db::PatientRepository(*pc->database).insert(p);
        }
    }
    PatientsPage onFile(file.context);
    PatientsPage onServer(server.context);
    // NN, the sorted value and the name of each row.
    const auto rows = [](const PatientsPage& page, int column) {
        const auto& m = *page.model();
        QStringList out;
        for (int r = 0; r < m.rowCount(); ++r) {
            out << QStringLiteral("%1 %2 %3")
                       .arg(m.row(r)->patient.NN)
                       .arg(m.data(m.index(r, column), Qt::DisplayRole).toString(),
                            m.data(m.index(r, PatientListModel::F), Qt::DisplayRole).toString());
        }
        return out;
    };
    const auto current = [](const PatientsPage& page) {
        return page.model()->row(page.grid()->currentIndex().row())->patient.NN;
    };
    // The middle one of the patients without a birth date is current on both.
    const qint64 zhukov = *db::PatientRepository(*file.database)
                               .findByNameAndBirth(QStringLiteral("Жуков"), QStringLiteral("Олег"), {}, {});
    onFile.selectPatient(zhukov);
    onServer.selectPatient(zhukov);
    ASSERT_EQ(server.patient.nn(), zhukov);
    for (const auto order :
         {db::PatientOrder::DATAR, db::PatientOrder::F, db::PatientOrder::I, db::PatientOrder::O,
          db::PatientOrder::NIB, db::PatientOrder::ND1, db::PatientOrder::ND2}) {
        const std::string name = db::patientOrderColumn(order).toStdString();
        onFile.sortBy(order);
        onServer.sortBy(order);
        const int column = PatientListModel::columnOf(order);
        const QStringList expected = rows(onFile, column);
        ASSERT_EQ(expected.size(), 33) << name;
        EXPECT_EQ(rows(onServer, column), expected) << name;
        EXPECT_EQ(current(onServer), zhukov) << name;
        EXPECT_EQ(current(onFile), zhukov) << name;
        EXPECT_EQ(onServer.grid()->currentIndex().row(), onFile.grid()->currentIndex().row()) << name;
        EXPECT_EQ(server.patient.nn(), zhukov) << name;
    }
    // Sorted by birth date: the three without one first, in the order they were added.
    onServer.sortBy(db::PatientOrder::DATAR);
    const QStringList first = rows(onServer, PatientListModel::DATAR).mid(0, 4);
    EXPECT_TRUE(first[0].endsWith(QStringLiteral("  Юдин")) &&
                first[1].endsWith(QStringLiteral("  Алексеева")) &&
                first[2].endsWith(QStringLiteral("  Жуков")) && !first[3].contains(QStringLiteral("  ")))
        << first.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(onServer.grid()->currentIndex().row(), 2);
    EXPECT_TRUE(server.answers.shown.isEmpty()) << server.answers.shown.join(QLatin1Char('\n')).toStdString();
}

}  // namespace
}  // namespace torvel::app
