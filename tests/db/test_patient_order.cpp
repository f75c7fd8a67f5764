// The patient list's order on either back-end: the first rows come off the
// column's index, whichever way the server orders an empty value by itself.
#include <QSqlQuery>
#include <QStringList>

#include "db/patients.h"
#include "db_test_support.h"

namespace torvel::db {
namespace {

using testing::Backend;
using testing::backendName;

class PatientOrderTest : public testing::DbTest {};

// What the engine means to do for the list's first page, one step a line.
QStringList planOfFirstPage(const Database& db, PatientOrder order) {
    // A server prepares no EXPLAIN: the page's bounds go in as text.
    QString sql = patientListStatement(order);
    sql.replace(sql.lastIndexOf(QLatin1String("LIMIT ? OFFSET ?")), 16, QStringLiteral("LIMIT 100 OFFSET 0"));
    QSqlQuery q(db.connection());
    const bool done =
        q.exec((db.isServer() ? QStringLiteral("EXPLAIN ") : QStringLiteral("EXPLAIN QUERY PLAN ")) + sql);
    EXPECT_TRUE(done) << sql.toStdString();
    QStringList steps;
    while (q.next()) {
        steps << q.value(db.isServer() ? 0 : 3).toString();
    }
    return steps;
}

// The step that reads the patients, and whether their rows are sorted after reading.
struct PatientsRead {
    QString step;
    bool sorted = false;
};

PatientsRead patientsRead(const Database& db, PatientOrder order) {
    PatientsRead read;
    for (const QString& step : planOfFirstPage(db, order)) {
        if (step.contains(QLatin1String(db.isServer() ? " on patients p" : "SCAN p"))) {
            read.step = step.trimmed();
        }
        read.sorted =
            read.sorted || step.contains(QLatin1String(db.isServer() ? "Sort Key: p." : "ORDER BY"));
    }
    return read;
}

TEST_P(PatientOrderTest, EachOrderOfTheListReadsItsFirstRowsOffAnIndex) {
    const PatientRepository patients(*db);
    for (int n = 0; n < 20; ++n) {
        Patient p;
        p.F = QStringLiteral("Фамилия");
        p.DATAR = n % 3 == 0 ? QDateTime() : testing::at("1950-01-01 00:00:00").addDays(n);
        patients.insert(p);
    }
    if (onServer()) {
        db->exec(QStringLiteral("ANALYZE patients"));
        db->exec(QStringLiteral("SET enable_seqscan = off"));  // twenty rows are read whole otherwise
    }
    const std::pair<PatientOrder, const char*> cases[] = {
        {PatientOrder::F, "patients_f_key"}, {PatientOrder::I, "patients_i_key"},
        {PatientOrder::O, "patients_o_key"}, {PatientOrder::DATAR, "patients_datar"},
        {PatientOrder::NIB, "patients_nib"}, {PatientOrder::ND1, "patients_nd1"},
        {PatientOrder::ND2, "patients_nd2"},
    };
    for (const auto& [order, index] : cases) {
        const auto read = patientsRead(*db, order);
        EXPECT_TRUE(read.step.contains(QLatin1String(index))) << index << ": " << read.step.toStdString();
        EXPECT_FALSE(read.sorted) << index;
    }
    // An empty birth date first, as on a file.
    const auto list = patients.list(PatientOrder::DATAR);
    ASSERT_EQ(list.size(), 20);
    for (int row = 0; row < list.size(); ++row) {
        EXPECT_EQ(list[row].patient.DATAR.isValid(), row >= 7) << row;
    }
}

// A server database of an earlier version has its list indexes with the empty
// values last: opened for writing, it gets them in the list's order.
TEST_P(PatientOrderTest, AServerDatabaseGetsItsListIndexesInTheListsOrder) {
    if (!onServer()) {
        GTEST_SKIP() << "a file's indexes have the empty values first by themselves";
    }
    const QString definition =
        QStringLiteral("SELECT indexdef FROM pg_indexes WHERE indexname = 'patients_datar'");
    EXPECT_TRUE(db->scalar(definition).toString().contains(QLatin1String("NULLS FIRST")));
    db->exec(QStringLiteral("DROP INDEX patients_datar"));
    db->exec(QStringLiteral("CREATE INDEX patients_datar ON patients (DATAR, NN)"));
    reopen(Database::Mode::ReadOnly);  // a reader leaves the database as it is
    EXPECT_FALSE(db->scalar(definition).toString().contains(QLatin1String("NULLS FIRST")));
    reopen();
    EXPECT_TRUE(db->scalar(definition).toString().contains(QLatin1String("NULLS FIRST")));
}

TORVEL_ON_BOTH_BACKENDS(PatientOrderTest);

}  // namespace
}  // namespace torvel::db
