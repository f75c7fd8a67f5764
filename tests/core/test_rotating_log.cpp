#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/protected_files.h"
#include "core/rotating_log.h"

namespace torvel {
namespace {

namespace fs = std::filesystem;

class RotatingLog : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("torvel-rotating-log-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
               "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    static std::vector<std::string> lines(const fs::path& file) {
        std::ifstream in(file);
        std::vector<std::string> out;
        for (std::string l; std::getline(in, l);) {
            out.push_back(l);
        }
        return out;
    }

    fs::path dir;
};

// Lines of 9 bytes with their line end: three fit in 30 bytes, the fourth starts the next file.
TEST_F(RotatingLog, RotatesBySizeAndKeepsThreeFiles) {
    RotatingLogFile log(dir / "Log" / "torvel.log", 30, 3);
    EXPECT_FALSE(fs::exists(dir)) << "nothing is made before the first line";
    for (int i = 0; i < 11; ++i) {
        ASSERT_TRUE(log.append("line " + std::to_string(100 + i))) << log.problem();
    }
    EXPECT_EQ(lines(log.file()), (std::vector<std::string>{"line 109", "line 110"}));
    EXPECT_EQ(lines(log.olderFile(1)), (std::vector<std::string>{"line 106", "line 107", "line 108"}));
    EXPECT_EQ(lines(log.olderFile(2)), (std::vector<std::string>{"line 103", "line 104", "line 105"}));
    EXPECT_FALSE(fs::exists(log.olderFile(3)));
    EXPECT_LE(fs::file_size(log.olderFile(1)), 30U);
}

TEST_F(RotatingLog, GoesOnWithAFileLeftByAnEarlierRun) {
    const fs::path file = dir / "torvel.log";
    {
        RotatingLogFile first(file, 30, 2);
        ASSERT_TRUE(first.append("line 100"));
        ASSERT_TRUE(first.append("line 101"));
    }
    RotatingLogFile second(file, 30, 2);
    ASSERT_TRUE(second.append("line 102"));
    ASSERT_TRUE(second.append("line 103"));  // the earlier run's bytes count towards the limit
    EXPECT_EQ(lines(second.olderFile(1)), (std::vector<std::string>{"line 100", "line 101", "line 102"}));
    EXPECT_EQ(lines(file), (std::vector<std::string>{"line 103"}));
}

TEST_F(RotatingLog, NeverWritesOverAProtectedFile) {
    fs::create_directories(dir);
    const fs::path settings = dir / "Torvel_Conf.ini";
    std::ofstream(settings) << "[Time]\n";
    protectFile(settings);
    const fs::path link = dir / "torvel.log";
    fs::create_symlink(settings, link);
    RotatingLogFile log(link, 30, 3);
    EXPECT_FALSE(log.append("line 100"));
    EXPECT_FALSE(log.problem().empty());
    EXPECT_EQ(lines(settings), std::vector<std::string>{"[Time]"});
}

}  // namespace
}  // namespace torvel
