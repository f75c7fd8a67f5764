// Another workstation's changes to the shared server database reach the window at once.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>

#include "app/database_watch.h"
#include "db/database.h"
#include "db/patients.h"
#include "db/studies.h"
#include "tests/support/pg_server.h"

namespace torvel::app {
namespace {

TEST(DatabaseWatch, ReportsWhatOtherWorkstationsChangeNotOwnWrites) {
    if (!torvel::testing::testServerUrl()) {
        GTEST_SKIP() << torvel::testing::kNoServer;
    }
    const torvel::testing::ServerDatabase server;
    const auto here = db::Database::open(server.address());
    const auto there = db::Database::open(server.address());
    DatabaseWatch watch(*here);
    ASSERT_TRUE(watch.listening());
    QSignalSpy spy(&watch, &DatabaseWatch::changedElsewhere);

    db::Patient p;
    p.F = QStringLiteral("Свой");
    const auto own = db::PatientRepository(*here).insert(p);
    db::StudyRepository(*there).create(own, QDateTime::currentDateTimeUtc(), 0);  // another workstation
    ASSERT_TRUE(spy.wait(5000));
    const auto tables = spy.takeFirst().at(0).value<QSet<QString>>();
    EXPECT_EQ(tables, QSet<QString>{QStringLiteral("labdata")});

    // A file database has nobody else to hear from.
    const QTemporaryDir dir;
    const auto file = db::Database::open(dir.filePath(QStringLiteral("Torvel_Base.db")));
    EXPECT_FALSE(DatabaseWatch(*file).listening());
}

}  // namespace
}  // namespace torvel::app
