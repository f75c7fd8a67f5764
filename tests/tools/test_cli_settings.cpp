// The command line reads the settings the window writes: both go through the same settings files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>

#include "cli_runner.h"
#include "session/settings_files.h"

namespace {

namespace fs = std::filesystem;
using torvel::testing::contains;
using torvel::testing::shell;

class CliSettings : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("torvel-cli-settings-" + std::to_string(getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        home_ = root_ / "home";
        ASSERT_EQ(run("patient add --surname Настройкина --name Ольга --born 1980-01-01 --sex f").exitCode,
                  0);
        ASSERT_EQ(run("import " + std::string(TORVEL_FIXTURES) + "/xls/curve_700.xls --patient 1").exitCode,
                  0);
    }
    void TearDown() override { fs::remove_all(root_); }
    torvel::testing::Run run(const std::string& args) {
        return shell("XDG_CONFIG_HOME=" + (root_ / "config").string() + " timeout 60 " + TORVEL_CLI + " " +
                     args + " --home " + home_.string());
    }
    // The window's settings as it has them at exit, changed by `change`, written as at exit.
    void windowWrites(const std::function<void(torvel::session::SettingsFiles&)>& change) {
        torvel::session::SettingsFiles settings(torvel::ProgramFolder{home_});
        (void)settings.load();
        change(settings);
        QString error;
        ASSERT_TRUE(settings.saveAll(&error)) << error.toStdString();
    }
    std::string studyList() {
        const auto r = run("study list --patient 1");
        EXPECT_EQ(r.exitCode, 0) << r.output;
        return r.output;
    }

    fs::path root_;
    fs::path home_;
};

TEST_F(CliSettings, ListsValuesInTheFormatOfTheNamesTableTheWindowSaved) {
    ASSERT_TRUE(contains(studyList(), "\t1036\t26,5 мин\t")) << "the curve's A3 in the built-in format";
    windowWrites([](auto& s) { s.names.row(8).format = "0.000"; });
    EXPECT_TRUE(contains(studyList(), "\t1036,000\t26,5 мин\t"));
}

TEST_F(CliSettings, RecalculatesWithTheCalculationSettingsTheWindowWrote) {
    windowWrites([](auto& s) { s.conf.set("Calc_Param", "Level_Tg", 10); });
    const auto r = run("study recalc --all");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(contains(studyList(), "\t1059\t29,5 мин\t")) << "A3 found with the flatter slope ratio";
}

}  // namespace
