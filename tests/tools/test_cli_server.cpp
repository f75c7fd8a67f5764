// torvel-cli on a server database: the address options and moving a
// workstation's file database onto the server.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <QFile>

#include "cli_runner.h"
#include "db/database.h"
#include "db/schema.h"
#include "tests/support/pg_server.h"

namespace {

using torvel::testing::cli;
using torvel::testing::contains;

class CliServer : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!torvel::testing::testServerUrl()) {
            GTEST_SKIP() << torvel::testing::kNoServer;
        }
        server_ = std::make_unique<torvel::testing::ServerDatabase>();
        url_ = server_->url().toStdString();
        home_ = std::filesystem::temp_directory_path() /
                ("torvel-cli-server-" + std::to_string(getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(home_);
        std::filesystem::create_directories(home_);
    }
    void TearDown() override {
        if (!home_.empty()) {
            std::filesystem::remove_all(home_);
        }
    }
    torvel::testing::Run run(const std::string& args) { return cli(args + " --home " + home_.string()); }

    std::unique_ptr<torvel::testing::ServerDatabase> server_;
    std::string url_;
    std::filesystem::path home_;
};

// A moved database reads exactly as the file did: patients in the same order
// with the same numbers, studies with the same indicators.
TEST_F(CliServer, MovedDatabaseShowsTheSamePatientsStudiesAndIndicators) {
    ASSERT_EQ(
        run("patient add --surname Ежиков --name Олег --patronymic '' --born 1955-03-01 --sex m --nib 77/1")
            .exitCode,
        0);
    ASSERT_EQ(run("db merge " + std::string(TORVEL_FIXTURES) + "/access/legacy_ok.mdb").exitCode, 0);
    const auto r = run("db move --to " + url_);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(contains(r.output, "пациентов 6, исследований 12")) << r.output;

    for (const char* order : {"F", "I", "DATAR", "NIB"}) {
        const auto file = run(std::string("patient list --order ") + order);
        const auto server = run(std::string("patient list --order ") + order + " --db " + url_);
        ASSERT_EQ(file.exitCode, 0) << file.output;
        EXPECT_EQ(server.output, file.output) << order;
    }
    for (int nn = 1; nn <= 6; ++nn) {
        const auto file = run("study list --patient " + std::to_string(nn));
        EXPECT_EQ(run("study list --patient " + std::to_string(nn) + " --db " + url_).output, file.output)
            << nn;
    }
    // New rows on the server continue after the moved numbers.
    const auto added =
        run("patient add --surname Новый --name Олег --patronymic '' --born 1955-03-01 --sex m --db " + url_);
    EXPECT_EQ(added.output, "7\n") << added.output;

    const auto again = run("db move --to " + url_);
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_TRUE(contains(again.output, "уже есть пациенты (7)")) << again.output;
    const auto merged = run("db move --merge --to " + url_);
    ASSERT_EQ(merged.exitCode, 0) << merged.output;
    EXPECT_TRUE(contains(merged.output, "Число одинаковых пациентов: 6\nЧисло одинаковых исследований: 12"))
        << merged.output;
}

// The address comes from --db, else TORVEL_DB, else the settings file; a
// password in it is refused; a server copy is a file database of ours.
// A file of the previous schema version is moved as it is read: the file stays
// byte for byte what it was, and the server gets the name keys it lacks.
TEST_F(CliServer, MovingAnOlderFileNeverWritesIt) {
    for (const char* surname : {"Жуков", "ежов", "Абрамов"}) {
        ASSERT_EQ(run(std::string("patient add --surname ") + surname +
                      " --name Олег --patronymic '' --born 1955-03-01 --sex m")
                      .exitCode,
                  0);
    }
    const QString file = QString::fromStdString((home_ / "version1.db").string());
    ASSERT_TRUE(QFile::copy(QString::fromStdString((home_ / "Data" / "Torvel_Base.db").string()), file));
    {
        const auto old = torvel::db::Database::open(file, torvel::db::Database::Mode::OpenExisting);
        for (const char* index : {"patients_f_key", "patients_i_key", "patients_o_key"}) {
            old->exec(QStringLiteral("DROP INDEX %1").arg(QLatin1String(index)));
        }
        for (const char* column : {"F_KEY", "I_KEY", "O_KEY"}) {
            old->exec(QStringLiteral("ALTER TABLE patients DROP COLUMN %1").arg(QLatin1String(column)));
        }
        torvel::db::writeSchemaVersion(*old, 1);
        old->exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
    }
    const auto bytes = [&file] {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray before = bytes();
    ASSERT_FALSE(before.isEmpty());

    const auto moved = run("db move --from " + file.toStdString() + " --to " + url_);
    ASSERT_EQ(moved.exitCode, 0) << moved.output;
    EXPECT_TRUE(contains(moved.output, "не изменён")) << moved.output;
    EXPECT_EQ(bytes(), before);
    EXPECT_FALSE(QFile::exists(file + QStringLiteral("-wal")));
    const auto list = run("patient list --order F --db " + url_);
    ASSERT_EQ(list.exitCode, 0) << list.output;
    // In Russian order, not by raw text (which puts "Жуков" before "ежов").
    const auto a = list.output.find("Абрамов"), e = list.output.find("ежов"), zh = list.output.find("Жуков");
    ASSERT_NE(zh, std::string::npos) << list.output;
    EXPECT_LT(a, e) << list.output;
    EXPECT_LT(e, zh) << list.output;
}

TEST_F(CliServer, AddressesAndSnapshotCopies) {
    {
        std::ofstream conf(home_ / "Torvel_Conf.ini");
        conf << "[Database]\nUrl=" << url_ << "\n";
    }
    ASSERT_EQ(
        run("patient add --surname Сервер --name Олег --patronymic '' --born 1955-03-01 --sex m").exitCode,
        0);
    EXPECT_TRUE(contains(run("db info").output, "База данных: " + url_));
    EXPECT_FALSE(std::filesystem::exists(home_ / "Data" / "Torvel_Base.db"));
    // --db wins over the settings: empty means the folder's file.
    EXPECT_TRUE(contains(run("db info --db ''").output, "Пациентов: 0"));
    EXPECT_TRUE(contains(cli("db info --home " + home_.string() + " --db ''").output, "Torvel_Base.db"));

    const auto refused = run("db info --db postgresql://postgres:secret@127.0.0.1:1/x");
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(contains(refused.output, "~/.pgpass")) << refused.output;
    EXPECT_FALSE(contains(refused.output, "secret")) << refused.output;

    const auto down = run("db info --db postgresql://postgres@127.0.0.1:1/x");
    EXPECT_EQ(down.exitCode, 1);
    EXPECT_TRUE(contains(down.output, "Не удалось подключиться к базе данных")) << down.output;
    EXPECT_TRUE(contains(down.output, "нет связи с сервером")) << down.output;
    const auto missing = run("db info --db " + url_ + "_none");
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(contains(missing.output, "на сервере нет такой базы данных")) << missing.output;

    const auto copy = home_ / "snapshot.db";
    ASSERT_EQ(run("db copy " + copy.string()).exitCode, 0);
    const auto fromCopy = cli("db merge " + copy.string() + " --home " + home_.string() + " --db ''");
    EXPECT_TRUE(contains(fromCopy.output, "Добавлено новых пациентов: 1")) << fromCopy.output;
}

}  // namespace
