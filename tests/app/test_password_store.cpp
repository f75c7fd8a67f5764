#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "app/password_store.h"

namespace torvel::app {
namespace {

using Which = PasswordStore::Which;

TEST(PasswordStore, NewInstallationAcceptsOnlyTheEmptyPassword) {
    QTemporaryDir dir;
    PasswordStore s(dir.filePath(QStringLiteral("passwords")));
    ASSERT_TRUE(s.load());
    EXPECT_TRUE(s.verify(Which::Program, QString()));
    EXPECT_FALSE(s.verify(Which::Program, QStringLiteral("x")));
    EXPECT_TRUE(s.verify(Which::Admin, QString()));
    EXPECT_FALSE(s.reminderDue(QDate(2026, 12, 12)));
}

TEST(PasswordStore, HashesAreStoredNeverTheTypedText) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("sub/passwords"));
    PasswordStore s(file);
    ASSERT_TRUE(s.load());
    ASSERT_TRUE(s.set(Which::Program, QStringLiteral("Пароль-1"), QDate(2026, 11, 1)));
    ASSERT_TRUE(s.set(Which::Admin, QStringLiteral("admin"), QDate(2026, 11, 2)));

    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray content = f.readAll();
    EXPECT_FALSE(content.contains(QStringLiteral("Пароль-1").toUtf8()));
    EXPECT_FALSE(content.contains("admin\n"));
    EXPECT_TRUE(content.contains("$argon2id$"));
    EXPECT_EQ(QFile::permissions(file) & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
              QFileDevice::Permissions{});

    PasswordStore again(file);
    ASSERT_TRUE(again.load());
    EXPECT_TRUE(again.verify(Which::Program, QStringLiteral("Пароль-1")));
    EXPECT_FALSE(again.verify(Which::Program, QStringLiteral("пароль-1")));  // case-sensitive
    EXPECT_FALSE(again.verify(Which::Program, QString()));
    EXPECT_TRUE(again.verify(Which::Admin, QStringLiteral("admin")));
    EXPECT_EQ(again.lastChange(), QDate(2026, 11, 1));    // only the program password dates the change
    EXPECT_FALSE(again.reminderDue(QDate(2026, 12, 1)));  // 30 days
    EXPECT_TRUE(again.reminderDue(QDate(2026, 12, 2)));   // 31 days
}

TEST(PasswordStore, DamagedFileRefusesEveryPassword) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("passwords"));
    for (const QByteArray& content :
         {QByteArray("PASSWORD=secret\n"), QByteArray("garbage"), QByteArray("Date=yesterday\n")}) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
        f.close();
        PasswordStore s(file);
        QString error;
        EXPECT_FALSE(s.load(&error)) << content.constData();
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(s.verify(Which::Program, QString()));
        EXPECT_FALSE(s.verify(Which::Program, QStringLiteral("secret")));
        EXPECT_FALSE(s.set(Which::Program, QStringLiteral("new"), QDate(2026, 1, 1)));
    }
}

}  // namespace
}  // namespace torvel::app
