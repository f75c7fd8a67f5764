// A database that fails under a page (a query, a lost connection, a full disk):
// each page's database path shows the error and the window goes on. The failure
// here is a table gone from under the open database; every path that reads or
// writes it throws from the data layer.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QTableView>

#include "app/app_texts.h"
#include "app/pages/norms_page.h"
#include "app/pages/patients_page.h"
#include "app/pages/stored_chart_page.h"
#include "app/pages/studies_page.h"
#include "db/patients.h"
#include "db/studies.h"
#include "page_context.h"
#include "tests/support/pg_server.h"

namespace torvel::app {
namespace {

using testing::PageContext;

// The table is taken away as another program could; nothing else changes.
void breakTable(PageContext& f, const char* table) {
    f.database->exec(QStringLiteral("ALTER TABLE %1 RENAME TO %1_gone").arg(QLatin1String(table)));
}

// Runs `step` and expects an error message for it (queued ones delivered first), none other.
void expectShownError(PageContext& f, const char* what, const std::function<void()>& step) {
    f.answers.shown.clear();
    step();
    QApplication::processEvents();  // a list's read failure is shown after the view has painted
    ASSERT_FALSE(f.answers.shown.isEmpty()) << what;
    EXPECT_TRUE(
        f.answers.shown.first().startsWith(QString::fromUtf8(texts::kErrorCaption) + QLatin1Char('|')))
        << what << ": " << f.answers.shown.first().toStdString();
}

TEST(PageFailures, PatientsPageShowsTheErrorAndGoesOn) {
    PageContext f;
    PatientsPage page(f.context);
    auto* grid = page.findChild<QTableView*>(QStringLiteral("DBGrid_Patients"));
    ASSERT_NE(grid, nullptr);
    breakTable(f, "patients");
    // The birth-date sort that once ended the window, the list read again, each command.
    expectShownError(f, "sort",
                     [&] { emit grid->horizontalHeader()->sectionClicked(PatientListModel::DATAR); });
    expectShownError(f, "reload", [&] { emit f.window.databaseChanged(); });
    for (const char* action : {"Action_Edit_Patients", "Action_Del_Patients", "Action_Edit"}) {
        f.answers.shown.clear();
        f.actionNamed(action)->trigger();  // nothing current to act on: no failure either
        QApplication::processEvents();
    }
    // The table back, the page reads it again as if nothing had happened.
    f.database->exec(QStringLiteral("ALTER TABLE patients_gone RENAME TO patients"));
    f.answers.shown.clear();
    emit f.window.databaseChanged();
    QApplication::processEvents();
    EXPECT_TRUE(f.answers.shown.isEmpty());
    EXPECT_EQ(page.model()->rowCount(), db::PatientRepository(*f.database).count());
    EXPECT_GT(page.model()->rowCount(), 0);
}

TEST(PageFailures, StudiesPageShowsTheErrorAndARunningStudyGoesOn) {
    PageContext f;
    const auto study =
        db::StudyRepository(*f.database).get(db::StudyRepository(*f.database).allIds().front());
    ASSERT_TRUE(study.has_value());
    f.patient.set(db::PatientRepository(*f.database).get(study->NN));
    StudiesPage page(f.context);
    ASSERT_GT(page.model()->rowCount(), 0);
    breakTable(f, "labdata");
    expectShownError(f, "recalc", [&] { f.actionNamed("Action_ReCalc_Pokaz")->trigger(); });
    // A point of a running study was stored: its row cannot be read, the study is not stopped.
    expectShownError(f, "point", [&] { emit f.window.studyWritten(study->ID); });
    expectShownError(f, "patient", [&] { emit f.window.databaseChanged(); });
}

TEST(PageFailures, NormsAndStoredChartPagesShowTheError) {
    PageContext f;
    NormsPage norms(f.context);
    StoredChartPage chart(f.context);
    const auto some = db::StudyRepository(*f.database).allIds();
    ASSERT_FALSE(some.isEmpty());
    breakTable(f, "norma");
    expectShownError(f, "norms", [&] { emit f.window.databaseChanged(); });
    // The chart page tells its failure on the status line and shows an empty chart.
    breakTable(f, "labdata");
    QStringList status;
    QObject::connect(&f.window, &WindowState::statusMessage, &f.owner,
                     [&status](const QString& text) { status << text; });
    f.shown.show(some.front());
    ASSERT_EQ(status.size(), 1);
    EXPECT_FALSE(status.first().isEmpty());
}

// On a server database the birth-date order, with a patient whose date is empty,
// keeps the current patient (the row lookup once used a query only SQLite knows).
TEST(PageFailures, PatientsPageSortsByBirthDateOnAServer) {
    if (!torvel::testing::testServerUrl()) {
        GTEST_SKIP() << torvel::testing::kNoServer;
    }
    const torvel::testing::ServerDatabase server;
    const auto database = db::Database::open(server.address());
    const db::PatientRepository patients(*database);
    for (const char* surname : {"Жуков", "Абрамов", "Ежов"}) {
        db::Patient p;
        p.F = QString::fromUtf8(surname);
        p.I = QStringLiteral("Олег");
        if (p.F != QStringLiteral("Ежов")) {
            p.DATAR = QDateTime(QDate(1950, 1, 1), QTime(0, 0), Qt::UTC);
        }
        patients.insert(p);
    }
    PageContext f;
    AppContext context{f.settings,     f.answers,
                       database.get(), f.links,
                       f.mode,         f.patient,
                       f.study,        f.shown,
                       f.window,       [&f](const char* name) {
                           return f.actionNamed(name); }};
    PatientsPage page(context);
    auto* grid = page.findChild<QTableView*>(QStringLiteral("DBGrid_Patients"));
    ASSERT_NE(grid, nullptr);
    for (int row = 0; row < 3; ++row) {
        grid->setCurrentIndex(page.model()->index(row, 0));
        const qint64 nn = f.patient.nn();
        emit grid->horizontalHeader()->sectionClicked(PatientListModel::DATAR);
        QApplication::processEvents();
        EXPECT_EQ(f.patient.nn(), nn) << row;
        EXPECT_EQ(page.model()->row(grid->currentIndex().row())->patient.NN, nn) << row;
        emit grid->horizontalHeader()->sectionClicked(PatientListModel::F);
        QApplication::processEvents();
        EXPECT_EQ(f.patient.nn(), nn) << row;
    }
    EXPECT_TRUE(f.answers.shown.isEmpty()) << f.answers.shown.join(QLatin1Char('\n')).toStdString();
}

}  // namespace
}  // namespace torvel::app
