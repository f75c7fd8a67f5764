// torvel-cli indicators as a user runs it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "cli_runner.h"

namespace {

using torvel::testing::cli;

const std::string kWorked = std::string(TORVEL_EXAMPLES) + "/worked-curve.txt";

TEST(CliIndicators, WorkedCurveAsJson) {
    const auto r = cli("indicators " + kWorked);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    for (const char* line :
         {"\"D01\": 500,", "\"D02\": 500,", "\"D03\": 0,", "\"D05\": 600,", "\"D06\": 3,",
          "\"D07\": 33.333333333333336,", "\"D08\": 890,", "\"D09\": 5.9,", "\"D11\": 1034,",
          "\"D12\": 15.9,", "\"D13\": 14.4,", "\"D14\": 1062,", "\"D15\": 29.8,", "\"D16\": 562,",
          "\"D18\": 1033,", "\"D19\": 39.8,", "\"D20\": 5.16"}) {
        EXPECT_NE(r.output.find(line), std::string::npos) << line << "\n" << r.output;
    }
}

TEST(CliIndicators, ShortCurveGivesNullsAndTextTable) {
    const auto dir = std::filesystem::temp_directory_path() / ("torvel-cli-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const auto file = dir / "one.txt";
    std::ofstream(file) << "500\n";
    const auto json = cli("indicators " + file.string());
    EXPECT_EQ(json.exitCode, 0);
    EXPECT_NE(json.output.find("\"D02\": null"), std::string::npos) << json.output;
    EXPECT_NE(json.output.find("\"D14\": 500"), std::string::npos) << json.output;

    // A blob file with the same samples gives the same result.
    const auto bin = dir / "one.bin";
    std::ofstream(bin, std::ios::binary) << std::string("\xF4\x01", 2);
    EXPECT_EQ(cli("indicators " + bin.string()).output, json.output);
    std::filesystem::remove_all(dir);
}

TEST(CliIndicators, TextTableUsesCommaAndUnits) {
    const auto r = cli("indicators --text " + kWorked);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("33,3"), std::string::npos);
    EXPECT_NE(r.output.find("5,9 мин."), std::string::npos);
    EXPECT_NE(r.output.find("5,16 %"), std::string::npos);
}

TEST(CliIndicators, SettingsChangeTheResult) {
    const auto r = cli("indicators --setting Calc_A2=50 --setting=Level_Tg=30 " + kWorked);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("\"D05\": 550,"), std::string::npos) << r.output;
}

TEST(CliIndicators, BadInputIsRefusedWithAMessage) {
    struct Case {
        std::string args;
        int exitCode;
        std::string message;
    };
    const Case cases[] = {
        {"indicators --setting Nope=1 " + kWorked, 2, "Неизвестный параметр расчёта"},
        {"indicators --setting Calc_T1=11 " + kWorked, 2, "вне диапазона"},
        {"indicators --setting Calc_T1 " + kWorked, 2, "ИМЯ=ЗНАЧЕНИЕ"},
        {"indicators --bogus " + kWorked, 2, "Неизвестный параметр"},
        {"indicators", 2, "файл"},
        {"indicators /nonexistent/curve.txt", 1, "Не удалось открыть"},
        {"indicators /tmp", 1, "это папка"},
        {"indicators /dev/zero", 1, "слишком велик"},
        {"study --tcp :5000 --patient 1", 2, "АДРЕС:ПОРТ"},
        {"study --tcp 127.0.0.1: --patient 1", 2, "АДРЕС:ПОРТ"},
        {"probe --tcp 127.0.0.1:99999", 2, "АДРЕС:ПОРТ"},
        {"nosuchcommand", 2, "Неизвестная команда"},
    };
    for (const auto& c : cases) {
        const auto r = cli(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args << "\n" << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.args << "\n" << r.output;
    }
}

}  // namespace
