// The dialect a database opens with: its back-end's, and every statement it
// spells runs there.
#include "db/patients.h"
#include "db/schema.h"
#include "db/table_copy.h"
#include "db_test_support.h"

namespace torvel::db {
namespace {

using testing::Backend;
using testing::backendName;

class DialectTest : public testing::DbTest {};

TEST_P(DialectTest, SessionSettingsAndCatalogueQueriesRunOnTheirBackEnd) {
    const Dialect& dialect = db->dialect();
    EXPECT_EQ(dialect.foldsNamesToLowerCase(), onServer());
    for (const QString& sql :
         {dialect.busyTimeout(1234), dialect.durableCommits(false), dialect.durableCommits(true)}) {
        EXPECT_NO_THROW(db->exec(sql)) << sql.toStdString();
    }
    EXPECT_FALSE(isEmptyDatabase(*db));
    EXPECT_TRUE(
        tableColumns(*db, QStringLiteral("labdata")).contains(QStringLiteral("DATAI"), Qt::CaseInsensitive));
    EXPECT_TRUE(tableColumns(*db, QStringLiteral("no_such_table")).isEmpty());
    EXPECT_NO_THROW(updateListIndexes(*db));
}

TEST_P(DialectTest, SizeIntegrityAndServerProcessAreThoseOfTheBackEnd) {
    EXPECT_GT(db->storedBytes(), 0);
    EXPECT_EQ(db->integrityCheck(), onServer() ? QString() : QStringLiteral("ok"));
    bool numeric = false;
    db->serverProcess().toLongLong(&numeric);
    EXPECT_EQ(numeric, onServer()) << db->serverProcess().toStdString();
}

// Rows that came in with their own numbers: the locked copy goes on numbering above them.
TEST_P(DialectTest, NumbersContinueAboveRowsWrittenWithTheirOwn) {
    constexpr int kOwnNumber = 500;
    {
        Database::Transaction write(*db);
        lockPatientsAndStudies(*db);
        db->exec(
            QStringLiteral("INSERT INTO patients (NN, F, SEX) VALUES (%1, 'Иванов', 1)").arg(kOwnNumber));
        if (const QString sql =
                db->dialect().continueNumbering(QStringLiteral("patients"), QStringLiteral("NN"));
            !sql.isEmpty()) {
            db->exec(sql);
        }
        write.commit();
    }
    Patient p;
    p.F = QStringLiteral("Петров");
    EXPECT_GT(PatientRepository(*db).insert(p), kOwnNumber);
}

TORVEL_ON_BOTH_BACKENDS(DialectTest);

}  // namespace
}  // namespace torvel::db
