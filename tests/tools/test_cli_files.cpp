// torvel-cli and the files a user names: no output lands on the program's own
// files, read-only targets and the user's ".tmp" files stay, and inputs that are
// devices or FIFOs are refused at once.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "cli_runner.h"

namespace {

namespace fs = std::filesystem;
using torvel::testing::cli;
using torvel::testing::contains;
using torvel::testing::shell;

std::string content(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class CliFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("torvel-cli-files-" + std::to_string(getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        home_ = root_ / "home";
        fs::create_directories(root_ / "config" / "torvel");
        ASSERT_EQ(run("patient add --surname Файлова --name Ольга --born 1980-01-01 --sex f").exitCode, 0);
        ASSERT_EQ(run("import " + std::string(TORVEL_FIXTURES) + "/xls/curve_700.xls --patient 1").exitCode,
                  0);
    }
    void TearDown() override { fs::remove_all(root_); }
    // The password file lives under XDG_CONFIG_HOME; a hung command is cut off, not waited for.
    torvel::testing::Run run(const std::string& args) {
        return shell("XDG_CONFIG_HOME=" + (root_ / "config").string() + " timeout 60 " + TORVEL_CLI + " " +
                     args + " --home " + home_.string());
    }
    fs::path database() const { return home_ / "Data" / "Torvel_Base.db"; }

    fs::path root_;
    fs::path home_;
};

TEST_F(CliFiles, NoOutputLandsOnTheDatabaseItsCompanionsSettingsOrPasswords) {
    std::ofstream(home_ / "Torvel_Conf.ini") << "[Main]\n";
    std::ofstream(root_ / "config" / "torvel" / "passwords") << "PASSWORD=x\n";
    fs::create_directory_symlink(home_ / "Data", root_ / "linked");
    fs::create_hard_link(database(), root_ / "hard.db");
    const std::string db = database().string();
    const std::string targets[] = {
        db,
        (root_ / "linked" / "Torvel_Base.db").string(),
        (home_ / "Data" / ".." / "Data" / "Torvel_Base.db").string(),
        (root_ / "hard.db").string(),
        db + "-wal",
        db + "-shm",
        (root_ / "linked" / "Torvel_Base.db-journal").string(),
        (home_ / "Torvel_Conf.ini").string(),
        (home_ / "Zak.ini").string(),
        (root_ / "config" / "torvel" / "passwords").string(),
    };
    const std::string before = content(database());
    for (const auto& target : targets) {
        for (const std::string command :
             {"export --study 1 --xls ", "export --study 1 --chart ", "export --study 1 --jpeg ",
              "report --study 1 --pdf ", "db copy "}) {
            const auto r = run(command + target);
            EXPECT_EQ(r.exitCode, 1) << command << target << "\n" << r.output;
            EXPECT_FALSE(contains(r.output, "Записано точек")) << command << target;
        }
    }
    EXPECT_EQ(content(database()), before);
    EXPECT_EQ(content(home_ / "Torvel_Conf.ini"), "[Main]\n");
    EXPECT_EQ(content(root_ / "config" / "torvel" / "passwords"), "PASSWORD=x\n");
    EXPECT_FALSE(fs::exists(home_ / "Zak.ini"));
    const auto info = run("db info");
    EXPECT_EQ(info.exitCode, 0) << info.output;
}

TEST_F(CliFiles, AReadOnlyTargetIsKeptAndTheUsersOwnTmpFileIsNotTouched) {
    const fs::path readOnly = root_ / "ro.xls";
    std::ofstream(readOnly) << "mine";
    fs::permissions(readOnly, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    for (const std::string option : {"--xls ", "--chart ", "--jpeg "}) {
        const auto r = run("export --study 1 " + option + readOnly.string());
        EXPECT_EQ(r.exitCode, 1) << option << r.output;
        EXPECT_TRUE(contains(r.output, "только для чтения")) << r.output;
    }
    EXPECT_EQ(run("report --study 1 --pdf " + readOnly.string()).exitCode, 1);
    EXPECT_EQ(run("db copy " + readOnly.string()).exitCode, 1);
    EXPECT_EQ(content(readOnly), "mine");

    std::ofstream(root_ / "out.xls.tmp") << "mine";
    std::ofstream(root_ / "copy.db.tmp") << "mine";
    ASSERT_EQ(run("export --study 1 --xls " + (root_ / "out.xls").string()).exitCode, 0);
    ASSERT_EQ(run("db copy " + (root_ / "copy.db").string()).exitCode, 0);
    EXPECT_EQ(content(root_ / "out.xls.tmp"), "mine");
    EXPECT_EQ(content(root_ / "copy.db.tmp"), "mine");
    for (const auto& entry : fs::directory_iterator(root_)) {
        EXPECT_FALSE(contains(entry.path().filename().string(), ".tmp-"))
            << entry.path();  // none left behind
    }
}

TEST_F(CliFiles, FifosAndDevicesAreRefusedWithoutHanging) {
    const fs::path fifo = root_ / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& input : {fifo.string(), std::string("/dev/zero")}) {
        for (const std::string command : {"classifier import ", "db merge ", "import "}) {
            const auto r = run(command + input + (command == "import " ? " --patient 1" : ""));
            EXPECT_EQ(r.exitCode, 1) << command << input << "\n" << r.output;  // timeout would give 124
            EXPECT_TRUE(contains(r.output, "не обычный файл")) << command << input << "\n" << r.output;
        }
    }
}

TEST_F(CliFiles, AReportNamesTheStudiesItCannotShow) {
    const std::string pdf = (root_ / "report.pdf").string();
    const auto missing = run("report --study 1 --study 999 --pdf " + pdf);
    EXPECT_EQ(missing.exitCode, 1) << missing.output;
    EXPECT_TRUE(contains(missing.output, "999")) << missing.output;
    EXPECT_FALSE(fs::exists(pdf));
    const auto invalid = run("report --study 1 --study -1 --pdf " + pdf);
    EXPECT_EQ(invalid.exitCode, 2) << invalid.output;
    EXPECT_TRUE(contains(invalid.output, "-1")) << invalid.output;
}

TEST_F(CliFiles, ADatabaseFileWithoutReadPermissionIsCalledSo) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "root reads any file";
    }
    fs::permissions(database(), fs::perms::none);
    const auto r = run("db info");
    fs::permissions(database(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(contains(r.output, "Нет прав на чтение")) << r.output;
}

}  // namespace
