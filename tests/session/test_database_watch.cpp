// Another workstation's changes to the shared server database reach the window at once.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <QTemporaryDir>
#include <memory>

#include "db/database.h"
#include "db/patients.h"
#include "db/studies.h"
#include "session/database_watch.h"
#include "tests/support/pg_server.h"

namespace torvel::session {
namespace {

// Two workstations on one throw-away server database; the watch listens for the first.
class DatabaseWatchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!torvel::testing::testServerUrl()) {
            GTEST_SKIP() << torvel::testing::kNoServer;
        }
        here = db::Database::open(server->address());
        there = db::Database::open(server->address());
        watch = std::make_unique<DatabaseWatch>(*here);
        ASSERT_TRUE(watch->listening());
        spy = std::make_unique<QSignalSpy>(watch.get(), &DatabaseWatch::changedElsewhere);
    }

    std::unique_ptr<torvel::testing::ServerDatabase> server =
        torvel::testing::testServerUrl() ? std::make_unique<torvel::testing::ServerDatabase>() : nullptr;
    std::unique_ptr<db::Database> here;
    std::unique_ptr<db::Database> there;
    std::unique_ptr<DatabaseWatch> watch;
    std::unique_ptr<QSignalSpy> spy;
};

TEST_F(DatabaseWatchTest, ReportsWhatOtherWorkstationsChangeNotOwnWrites) {
    db::Patient p;
    p.F = QStringLiteral("Свой");
    const auto own = db::PatientRepository(*here).insert(p);
    db::StudyRepository(*there).create(own, QDateTime::currentDateTimeUtc(), 0);  // another workstation
    ASSERT_TRUE(spy->wait(5000));
    const auto tables = spy->takeFirst().at(0).value<QSet<QString>>();
    EXPECT_EQ(tables, QSet<QString>{QStringLiteral("labdata")});

    // A file database has nobody else to hear from.
    const QTemporaryDir dir;
    const auto file = db::Database::open(dir.filePath(QStringLiteral("Torvel_Base.db")));
    EXPECT_FALSE(DatabaseWatch(*file).listening());
}

// The server drops the listening connection: the watch opens it again, reports
// that anything may have changed, and goes on hearing other workstations.
TEST_F(DatabaseWatchTest, ListensAgainAfterTheServerDroppedItsConnection) {
    // The listener is the one connection that sits in LISTEN.
    const auto ended = server->rawScalar(
        QStringLiteral("SELECT count(pg_terminate_backend(a.pid, 5000)) FROM pg_stat_activity a "
                       "WHERE a.datname = current_database() AND a.pid <> pg_backend_pid() "
                       "AND a.query LIKE 'LISTEN%'"));
    ASSERT_EQ(ended.toInt(), 1);
    ASSERT_TRUE(watch->checkConnection());
    ASSERT_TRUE(spy->wait(5000));
    EXPECT_EQ(spy->takeFirst().at(0).value<QSet<QString>>(),
              (QSet<QString>{QStringLiteral("patients"), QStringLiteral("labdata")}));

    db::Patient p;
    p.F = QStringLiteral("Чужой");
    db::PatientRepository(*there).insert(p);
    ASSERT_TRUE(spy->wait(5000));
    EXPECT_EQ(spy->takeFirst().at(0).value<QSet<QString>>(), QSet<QString>{QStringLiteral("patients")});
}

}  // namespace
}  // namespace torvel::session
