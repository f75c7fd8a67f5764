#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "session/password_store.h"

namespace torvel::session {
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

// A file that someone else could have written is not trusted at all; writing
// never goes through a link planted where the file should be.
TEST(PasswordStore, UnsafeFilesRefuseEveryPasswordAndAreNeverWrittenThrough) {
    QTemporaryDir dir;
    PasswordStore good(dir.filePath(QStringLiteral("good")));
    ASSERT_TRUE(good.load());
    ASSERT_TRUE(good.set(Which::Program, QStringLiteral("p"), QDate(2026, 1, 1)));
    EXPECT_EQ(QFile(dir.filePath(QStringLiteral("good"))).permissions() & 0x0FFF,
              QFileDevice::ReadUser | QFileDevice::WriteUser);  // 0600

    const QString writable = dir.filePath(QStringLiteral("writable"));
    ASSERT_TRUE(QFile::copy(dir.filePath(QStringLiteral("good")), writable));
    QFile(writable).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                   QFileDevice::WriteOther);
    const QString link = dir.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("good")), link));
    const QString device = dir.filePath(QStringLiteral("device"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), device));
    const QString folder = dir.filePath(QStringLiteral("folder"));
    ASSERT_TRUE(QDir().mkdir(folder));

    for (const QString& file : {writable, link, device, folder}) {
        PasswordStore s(file);
        QString error;
        EXPECT_FALSE(s.load(&error)) << file.toStdString();
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(s.verify(Which::Program, QStringLiteral("p")));
        EXPECT_FALSE(s.verify(Which::Program, QString()));
    }

    // A link planted after loading is not written through.
    PasswordStore victim(dir.filePath(QStringLiteral("victim")));
    ASSERT_TRUE(victim.load());
    const QString target = dir.filePath(QStringLiteral("target"));
    ASSERT_TRUE(QFile::link(target, dir.filePath(QStringLiteral("victim"))));
    EXPECT_FALSE(victim.set(Which::Admin, QStringLiteral("a"), QDate(2026, 1, 1)));
    EXPECT_FALSE(QFileInfo::exists(target));
}

}  // namespace
}  // namespace torvel::session
