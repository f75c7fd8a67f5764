// Database addresses: what is a server, what is refused, and which setting wins.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "db/address.h"
#include "db/database.h"

namespace torvel::db {
namespace {

TEST(DatabaseAddress, ServerAddressesAndTheirParts) {
    const auto a = parseDatabaseAddress(
        QStringLiteral(" postgresql://lab%20user@lab-server/torvel?sslmode=require&connect_timeout=3 "),
        QStringLiteral("f.db"));
    ASSERT_TRUE(a.isServer());
    EXPECT_EQ(a.host, QStringLiteral("lab-server"));
    EXPECT_EQ(a.port, 5432);
    EXPECT_EQ(a.user, QStringLiteral("lab user"));
    EXPECT_EQ(a.dbname, QStringLiteral("torvel"));
    EXPECT_EQ(a.options,
              (QStringList{QStringLiteral("sslmode=require"), QStringLiteral("connect_timeout=3")}));
    // Written back as the user would write it, and read again the same.
    const auto again = parseDatabaseAddress(a.text(), QString());
    EXPECT_EQ(again.user, a.user);
    EXPECT_EQ(again.options, a.options);

    EXPECT_EQ(parseDatabaseAddress(QStringLiteral("postgres://u@h:6543/d"), {}).port, 6543);
    for (const char* file : {"", "   ", "Data/other.db", "mysql://u@h/d"}) {
        const auto f = parseDatabaseAddress(QString::fromUtf8(file), QStringLiteral("Torvel_Base.db"));
        EXPECT_FALSE(f.isServer()) << file;
        EXPECT_EQ(f.file, QStringLiteral("Torvel_Base.db")) << file;
    }
}

TEST(DatabaseAddress, UnusableServerAddressesAreRefusedWithTheirReason) {
    const struct {
        const char* url;
        const char* reason;
    } cases[] = {
        {"postgresql://u:secret@h/d", "~/.pgpass"},
        {"postgresql://u@h/d?password=secret", "недопустимый параметр password"},
        {"postgresql://u@h/d?sslmode=require;host=evil", "недопустимый параметр sslmode"},
        {"postgresql://u@h/d?ssl%20mode=require", "недопустимый параметр"},
        {"postgresql://u@/d", "не указан сервер"},
        {"postgresql://u@h/", "не указано имя базы данных"},
        {"postgresql://u@h/a/b", "не указано имя базы данных"},
        {"postgresql://u@h:99999/d", ""},
        {"postgresql://u:secret@h:99999/d", ""},
        {"postgresql://u@h/d?PASSWORD=secret", "недопустимый параметр"},
    };
    for (const auto& c : cases) {
        try {
            (void)parseDatabaseAddress(QString::fromUtf8(c.url), {});
            ADD_FAILURE() << c.url << " was taken";
        } catch (const DbError& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << c.url << ": " << e.what();
            EXPECT_EQ(std::string(e.what()).find("secret"), std::string::npos) << e.what();
        }
    }
}

// One strict rule for every part: percent escapes decoded, then no control character
// anywhere and only plain option values, so nothing can smuggle an option past the
// check; and a refusal never shows a password, whatever characters it holds.
TEST(DatabaseAddress, SmuggledOptionsAndPasswordsAreRefusedWithoutShowingThem) {
    const struct {
        const char* url;
        const char* reason;
    } cases[] = {
        {"postgresql://u@h/d?application_name=x%09password=S3cr3t-pw",
         "недопустимый параметр application_name"},
        {"postgresql://u@h/d?application_name=x\tpassword=S3cr3t-pw", "управляющий символ"},
        {"postgresql://u@h/d?application_name=x%0Apassword=S3cr3t-pw",
         "недопустимый параметр application_name"},
        {"postgresql://u@h/d?application_name=x%00password=S3cr3t-pw",
         "недопустимый параметр application_name"},
        {"postgresql://u@h/d?application_name=x%20password=S3cr3t-pw",
         "недопустимый параметр application_name"},
        {"postgresql://u@h/d?application_name=x%26password=S3cr3t-pw",
         "недопустимый параметр application_name"},
        {"postgresql://u@h/d?application_name=x'password=S3cr3t-pw",
         "недопустимый параметр application_name"},
        {"postgresql://u@h/d?application_name=x%5Cpassword=S3cr3t-pw",
         "недопустимый параметр application_name"},
        {"postgresql://u@h/d?sslmode=&password=S3cr3t-pw", "недопустимый параметр sslmode"},
        {"postgresql://u@h/d?pass%77ord=S3cr3t-pw", "недопустимый параметр password"},
        {"postgresql://u@h/d?PassWord=S3cr3t-pw", "недопустимый параметр"},
        {"postgresql://u@h/d?password=S3cr%26et-pw", "недопустимый параметр password"},
        {"postgresql://u@h/d#password=S3cr3t-pw", "после \"#\""},
        {"postgresql://u%09x@h/d", "управляющий символ"},
        {"postgresql://u@h/d%00x", "управляющий символ"},
        {"postgresql://u@h/d\x7f", "управляющий символ"},
        {"postgresql://u:S3cr3t/pw@h/d", "~/.pgpass"},
        {"postgresql://u:S3cr3t pw@h/d", "пробел"},
        {"postgresql://u:S3cr3t@pw@h/d", ""},
        {"postgresql://u:S3cr3t%40pw@h/d", "~/.pgpass"},
        {"postgresql://u:S3cr3t?pw@h/d", ""},
        {"postgresql://u:S3cr3t\tpw@h/d", "управляющий символ"},
        {"postgresql://:S3cr3t-pw@h/d", ""},
        {"postgresql://u:S3cr3t-pw@h:99999/d", ""},
    };
    for (const auto& c : cases) {
        try {
            const auto taken = parseDatabaseAddress(QString::fromUtf8(c.url), {});
            ADD_FAILURE() << c.url << " was taken as " << taken.text().toStdString();
        } catch (const DbError& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find(c.reason), std::string::npos) << c.url << ": " << what;
            for (const char* secret : {"S3cr", "cr3t", "et-pw"}) {
                EXPECT_EQ(what.find(secret), std::string::npos) << c.url << ": " << what;
            }
            EXPECT_TRUE(std::none_of(what.begin(), what.end(), [](char ch) {
                return static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f;
            })) << c.url;
        }
    }
    // Plain values pass and read back as themselves; a name needing escapes keeps them.
    const auto a = parseDatabaseAddress(
        QStringLiteral("postgresql://u@h/lab%25db?sslrootcert=/etc/ssl/root.crt&application_name=torvel-lab"),
        {});
    EXPECT_EQ(a.dbname, QStringLiteral("lab%db"));
    EXPECT_EQ(a.options, (QStringList{QStringLiteral("sslrootcert=/etc/ssl/root.crt"),
                                      QStringLiteral("application_name=torvel-lab")}));
    const auto again = parseDatabaseAddress(a.text(), {});
    EXPECT_EQ(again.dbname, a.dbname);
    EXPECT_EQ(again.options, a.options);
}

// The --db option, then TORVEL_DB, then [Database] Url of Torvel_Conf.ini, then the folder's file.
TEST(DatabaseAddress, OptionThenEnvironmentThenSettingsThenFile) {
    const QTemporaryDir dir;
    const ProgramFolder folder{dir.path().toStdString()};
    const auto resolve = [&](const std::optional<QString>& option) {
        const auto a = resolveDatabaseAddress(option, folder);
        return a.isServer() ? a.host : QStringLiteral("file");
    };
    unsetenv("TORVEL_DB");
    EXPECT_EQ(resolve(std::nullopt), QStringLiteral("file"));
    std::ofstream(folder.confFile()) << "[Database]\nUrl=postgresql://u@settings/d\n";
    EXPECT_EQ(resolve(std::nullopt), QStringLiteral("settings"));
    setenv("TORVEL_DB", "postgresql://u@environment/d", 1);
    EXPECT_EQ(resolve(std::nullopt), QStringLiteral("environment"));
    EXPECT_EQ(resolve(QStringLiteral("postgresql://u@option/d")), QStringLiteral("option"));
    EXPECT_EQ(resolve(QString()), QStringLiteral("file"));  // an empty --db asks for the file
    unsetenv("TORVEL_DB");
    EXPECT_EQ(resolveDatabaseAddress(std::nullopt, ProgramFolder{dir.path().toStdString() + "/none"}).file,
              QString::fromStdString((folder.root / "none" / "Data" / "Torvel_Base.db").string()));
}

}  // namespace
}  // namespace torvel::db
