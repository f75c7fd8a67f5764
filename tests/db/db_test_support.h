// A fresh program folder per test and helpers to build database content.
#pragma once

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

#include "db/database.h"

namespace torvel::db::testing {

inline const QString kAccessFixtures = QStringLiteral(TORVEL_FIXTURES "/access");

class DbTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        db = Database::open(path(QStringLiteral("Torvel_Base.db")));
    }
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
    std::unique_ptr<Database> db;
};

inline QString sha256(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

inline QDateTime at(const char* text) {
    auto dt = QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    dt.setTimeSpec(Qt::UTC);
    return dt;
}

}  // namespace torvel::db::testing
