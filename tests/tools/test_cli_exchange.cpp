// torvel-cli export and import on a fresh program folder.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "cli_runner.h"
#include "core/study_record.h"
#include "reports/curve_sheet.h"

namespace {

using torvel::testing::cli;
using torvel::testing::contains;

class CliExchange : public ::testing::Test {
  protected:
    void SetUp() override {
        home_ = std::filesystem::temp_directory_path() /
                ("torvel-cli-exchange-" + std::to_string(getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(home_);
        std::filesystem::create_directories(home_);
        ASSERT_EQ(run("patient add --surname Импортова --name Ольга --born 1980-01-01 --sex f").exitCode, 0);
        ASSERT_EQ(run("patient add --surname Другая --name Анна --born 1975-03-02 --sex f").exitCode, 0);
    }
    void TearDown() override { std::filesystem::remove_all(home_); }
    torvel::testing::Run run(const std::string& args) { return cli(args + " --home " + home_.string()); }
    // The indicator table the import prints (everything after its first line).
    static std::string table(const std::string& output) { return output.substr(output.find('\n') + 1); }

    std::filesystem::path home_;
};

const std::string kXls = std::string(TORVEL_FIXTURES) + "/xls/";

TEST_F(CliExchange, ImportExportAndImportAgainGiveTheSameStudy) {
    const auto first = run("import " + kXls + "curve_700.xlsx --patient 1 --period 2");
    ASSERT_EQ(first.exitCode, 0) << first.output;
    EXPECT_TRUE(contains(first.output, "Сохранено исследование 1: точек 700")) << first.output;
    EXPECT_TRUE(contains(first.output, "D09   T3      26,5 мин.")) << first.output;

    const std::string file = (home_ / "study1.xls").string();
    const auto exported = run("export --study 1 --xls " + file);
    ASSERT_EQ(exported.exitCode, 0) << exported.output;
    const auto again = run("import " + file + " --patient 2");
    ASSERT_EQ(again.exitCode, 0) << again.output;
    EXPECT_EQ(table(again.output), table(first.output))
        << "the other patient's study has the same indicators";

    const auto list = run("study list --patient 1");
    EXPECT_TRUE(contains(list.output, "\t2\t")) << "period 2 was stored\n" << list.output;
}

// A stored study's worksheet has the times the window saves it with: 0, 0.1, 0.2 … (not the live
// pass's 0.1, 0.1, 0.2 …).
TEST_F(CliExchange, AStoredStudyIsExportedWithItsOwnTimes) {
    ASSERT_EQ(run("import " + kXls + "curve_700.xlsx --patient 1").exitCode, 0);
    const std::string file = (home_ / "times.xls").string();
    const auto exported = run("export --study 1 --xls " + file);
    ASSERT_EQ(exported.exitCode, 0) << exported.output;
    const auto sheet = torvel::reports::readCurveSheet(file);
    ASSERT_TRUE(sheet.error.empty()) << sheet.error;
    ASSERT_EQ(sheet.points.size(), 700u);
    EXPECT_EQ(sheet.points[0].x, 0.0);
    EXPECT_EQ(sheet.points[1].x, 0.1);
    EXPECT_EQ(sheet.points[2].x, 0.2);
    for (std::size_t i = 0; i < sheet.points.size(); ++i) {
        ASSERT_EQ(sheet.points[i].x, torvel::storedSampleTime(static_cast<int>(i))) << i;
    }
}

TEST_F(CliExchange, AStudyAsAPictureAndAChartFile) {
    ASSERT_EQ(run("import " + kXls + "curve_700.xls --patient 1").exitCode, 0);
    const std::string jpeg = (home_ / "study.jpg").string();
    const std::string chart = (home_ / "study.tvchart").string();
    const auto r = run("export --study 1 --jpeg " + jpeg + " --chart " + chart);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    std::ifstream picture(jpeg, std::ios::binary);
    char magic[2] = {};
    picture.read(magic, 2);
    EXPECT_EQ(static_cast<unsigned char>(magic[0]), 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(magic[1]), 0xD8);
    std::ifstream in(chart);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(contains(text, "\"format\":\"torvel-chart\"")) << text.substr(0, 300);
    EXPECT_TRUE(contains(text, "DotSeries1"));
    EXPECT_TRUE(contains(text, "T3=26")) << "the points keep their labels";
}

TEST_F(CliExchange, BadFilesStoreNothing) {
    for (const char* name : {"curve_text_cells.xls", "not_a_spreadsheet.xls", "curve_header_only.xls"}) {
        const auto r = run("import " + kXls + name + " --patient 1");
        EXPECT_EQ(r.exitCode, 1) << name << "\n" << r.output;
        EXPECT_TRUE(contains(r.output, "Ничего не сохранено")) << r.output;
    }
    EXPECT_EQ(run("import " + kXls + "curve_700.xls --patient 99").exitCode, 1);
    EXPECT_EQ(run("import " + kXls + "curve_700.xls --patient 1 --period 12").exitCode, 2);
    EXPECT_EQ(run("export --study 5 --xls " + (home_ / "x.xls").string()).exitCode, 1);
    const auto list = run("study list --patient 1");
    EXPECT_EQ(std::count(list.output.begin(), list.output.end(), '\n'), 1) << "only the header\n"
                                                                           << list.output;
}

TEST_F(CliExchange, ReportOfStoredStudiesAsPdf) {
    ASSERT_EQ(run("import " + kXls + "curve_700.xls --patient 1").exitCode, 0);
    ASSERT_EQ(run("import " + kXls + "curve_fractional.xls --patient 2").exitCode, 0);
    const std::string pdf = (home_ / "report.pdf").string();
    const auto r = run("report --study 1 --study 2 --pdf " + pdf);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::string txt = (home_ / "report.txt").string();
    ASSERT_EQ(std::system(("pdftotext -layout " + pdf + " " + txt).c_str()), 0);
    std::ifstream in(txt);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const char* expected :
         {"Графики исследований", "Импортова", "Другая", "Таблица показателей исследований",
          "Время свёртываемости крови", "26,5 мин"}) {
        EXPECT_TRUE(contains(text, expected)) << expected << "\n" << text;
    }
    EXPECT_EQ(run("report --study 77 --pdf " + pdf).exitCode, 1);
    EXPECT_EQ(run("report --pdf " + pdf).exitCode, 2);
}

}  // namespace
