// A fresh program folder and database per test, on each back-end, and helpers
// to build database content.
#pragma once

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

#include "db/database.h"
#include "tests/support/pg_server.h"

namespace torvel::db::testing {

inline const QString kAccessFixtures = QStringLiteral(TORVEL_FIXTURES "/access");

enum class Backend { Sqlite, Postgres };

inline std::string backendName(const ::testing::TestParamInfo<Backend>& info) {
    return info.param == Backend::Sqlite ? "Sqlite" : "Postgres";
}

// The data layer's tests run on both back-ends: the same statements, the same results.
class DbTest : public ::testing::TestWithParam<Backend> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        if (GetParam() == Backend::Postgres) {
            if (!torvel::testing::testServerUrl()) {
                GTEST_SKIP() << torvel::testing::kNoServer;
            }
            server_ = std::make_unique<torvel::testing::ServerDatabase>();
            address_ = server_->address();
        } else {
            address_ = DatabaseAddress::sqlite(path(QStringLiteral("Torvel_Base.db")));
        }
        db = Database::open(address_);
    }
    void TearDown() override {
        db.reset();
        server_.reset();
    }
    void reopen(Database::Mode mode = Database::Mode::CreateIfMissing) {
        db.reset();
        db = Database::open(address_, mode);
    }
    [[nodiscard]] bool onServer() const { return GetParam() == Backend::Postgres; }
    [[nodiscard]] QString path(const QString& name) const { return dir_.filePath(name); }
    // A copy of a fixture to work on: fixtures themselves are never touched.
    [[nodiscard]] QString copyOf(const QString& fixture) const {
        const QString target = path(QFileInfo(fixture).fileName());
        QFile::remove(target);
        EXPECT_TRUE(QFile::copy(fixture, target));
        QFile(target).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        return target;
    }

    QTemporaryDir dir_;
    std::unique_ptr<torvel::testing::ServerDatabase> server_;
    DatabaseAddress address_;
    std::unique_ptr<Database> db;
};

// Tests of what only a database file has (its folder, its companions, its pages).
class FileDbTest : public DbTest {};

#define TORVEL_ON_BOTH_BACKENDS(Fixture) \
    INSTANTIATE_TEST_SUITE_P(, Fixture, ::testing::Values(Backend::Sqlite, Backend::Postgres), backendName)
#define TORVEL_ON_FILES(Fixture) \
    INSTANTIATE_TEST_SUITE_P(, Fixture, ::testing::Values(Backend::Sqlite), backendName)

inline QString sha256(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

inline QDateTime at(const char* text) {
    auto dt = QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    dt.setTimeSpec(Qt::UTC);
    return dt;
}

}  // namespace torvel::db::testing
