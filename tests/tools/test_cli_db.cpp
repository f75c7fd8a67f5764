// The database commands of torvel-cli on a fresh program folder.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "cli_runner.h"

namespace {

using torvel::testing::cli;
using torvel::testing::contains;

class CliDb : public ::testing::Test {
  protected:
    void SetUp() override {
        home_ = std::filesystem::temp_directory_path() /
                ("torvel-cli-db-" + std::to_string(getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(home_);
        std::filesystem::create_directories(home_);
    }
    void TearDown() override { std::filesystem::remove_all(home_); }
    torvel::testing::Run run(const std::string& args) { return cli(args + " --home " + home_.string()); }

    std::filesystem::path home_;
};

const std::string kAccess = std::string(TORVEL_FIXTURES) + "/access/";

TEST_F(CliDb, InitShowsTheSeededCounts) {
    const auto r = run("db init");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    for (const char* line : {"Пациентов: 0", "Исследований: 0", "Периодов: 12", "Строк норм: 20",
                             "заболеваний 14", "Проверка целостности: ok"}) {
        EXPECT_TRUE(contains(r.output, line)) << line << "\n" << r.output;
    }
    EXPECT_TRUE(std::filesystem::exists(home_ / "Data" / "Torvel_Base.db"));
    EXPECT_TRUE(contains(run("db info").output, "Периодов: 12"));
}

TEST_F(CliDb, PatientsStudiesMergeAndCopy) {
    auto r =
        run("patient add --surname Сидоров --name Олег --patronymic '' --born 1955-03-01 --sex m --nib 77/1");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output, "1\n");

    r = run("db merge " + kAccess + "legacy_ok.mdb");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(contains(r.output,
                         "Добавлено новых пациентов: 5\nДобавлено новых исследований: 12\n"
                         "Число одинаковых пациентов: 1\nЧисло одинаковых исследований: 0"))
        << r.output;

    r = run("patient list --order NIB");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(contains(r.output, "Сидоров\tОлег\t\t01.03.1955\tМ\t77/1"));
    EXPECT_TRUE(contains(r.output, "Острый трансмуральный инфаркт передней стенки миокарда"));

    r = run("study list --patient 2");  // Иванов: four studies
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(contains(
        r.output, "14.09.2001 10:23:47\t0\tнет\t70,0 мин\t500\t547\t2,6 мин\t18,08\t683\t4,7 мин\t64,76"));
    EXPECT_TRUE(contains(r.output, "0,0 мин"));

    // Merging the database into itself adds nothing.
    r = run("db merge " + (home_ / "Data" / "Torvel_Base.db").string());
    EXPECT_TRUE(contains(r.output,
                         "Добавлено новых пациентов: 0\nДобавлено новых исследований: 0\n"
                         "Число одинаковых пациентов: 6\nЧисло одинаковых исследований: 12"))
        << r.output;

    const auto copy = home_ / "copy.db";
    r = run("db copy " + copy.string());
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(contains(r.output, "Копия базы данных успешно сохранена вами в файле:\n" + copy.string()));
    r = run("db merge " + copy.string());
    EXPECT_TRUE(contains(r.output, "Число одинаковых исследований: 12")) << r.output;

    r = run("study recalc --all");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(contains(r.output, "Пересчитано исследований: 10"))
        << r.output;  // 12 rows, 2 without samples
    EXPECT_TRUE(contains(r.output, "Без отсчётов (не изменены): 2")) << r.output;
}

TEST_F(CliDb, GarbageAndForeignFilesChangeNothing) {
    const auto garbage = home_ / "garbage.mdb";
    std::ofstream(garbage) << "this is not a database at all";
    for (const std::string& source :
         {garbage.string(), kAccess + "legacy_no_inf.mdb", kAccess + "legacy_other.mdb"}) {
        const auto r = run("db merge " + source);
        EXPECT_EQ(r.exitCode, 1) << source;
        EXPECT_TRUE(contains(r.output, "Структура файла не сообветствует базе данных ЛИРА-7!")) << r.output;
    }
    EXPECT_TRUE(contains(run("db info").output, "Пациентов: 0"));
}

// The live database under another spelling: refused, the database unchanged.
TEST_F(CliDb, CopyOntoTheLiveDatabaseThroughASymlinkedFolderIsRefused) {
    ASSERT_EQ(run("patient add --surname Живой --born 1950-01-01 --sex m").exitCode, 0);
    std::filesystem::create_directory_symlink(home_ / "Data", home_ / "alias");
    const auto r = run("db copy " + (home_ / "alias" / "Torvel_Base.db").string());
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_TRUE(contains(r.output, "поверх самой базы")) << r.output;
    const auto info = run("db info");
    EXPECT_TRUE(contains(info.output, "Пациентов: 1")) << info.output;
    EXPECT_TRUE(contains(info.output, "Проверка целостности: ok")) << info.output;
}

// Truncated sources are refused and nothing is written.
TEST_F(CliDb, TruncatedSourcesWriteNothing) {
    ASSERT_EQ(run("db init").exitCode, 0);
    const auto cut = [this](const std::filesystem::path& from, const std::string& name, std::uintmax_t size) {
        std::filesystem::copy_file(from, home_ / name);
        std::filesystem::permissions(
            home_ / name, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        std::filesystem::resize_file(home_ / name, size);
        return (home_ / name).string();
    };
    const auto mdb = cut(kAccess + "legacy_ok.mdb", "cut.mdb", 163840 - 4096 * 3);
    const auto own = cut(home_ / "Data" / "Torvel_Base.db", "cut.db",
                         std::filesystem::file_size(home_ / "Data" / "Torvel_Base.db") / 2);
    for (const auto& source : {mdb, own}) {
        const auto r = run("db merge " + source);
        EXPECT_EQ(r.exitCode, 1) << source << "\n" << r.output;
    }
    EXPECT_TRUE(contains(run("db info").output, "Пациентов: 0"));
}

// The settings' device file for a port number wins over the usual rule; a
// failed open names the device and why; a settings file that is a folder is a notice.
TEST_F(CliDb, PortNumbersMapThroughTheSettings) {
    std::ofstream(home_ / "Torvel_Conf.ini") << "[Com_Port]\nDevice_Port_3=/nonexistent/analyser\n";
    const auto listed = run("ports");
    EXPECT_EQ(listed.exitCode, 0) << listed.output;
    EXPECT_TRUE(contains(listed.output, "COM3\t/nonexistent/analyser")) << listed.output;
    const auto probe = run("probe --port 3");
    EXPECT_EQ(probe.exitCode, 1) << probe.output;
    EXPECT_TRUE(contains(probe.output, "Не удалось открыть /nonexistent/analyser: устройство не найдено"))
        << probe.output;

    std::filesystem::remove(home_ / "Torvel_Conf.ini");
    std::filesystem::create_directory(home_ / "Torvel_Conf.ini");
    const auto folder = run("ports");
    EXPECT_EQ(folder.exitCode, 0) << folder.output;
    EXPECT_TRUE(contains(folder.output, "это папка, а не файл")) << folder.output;
}

// Names are Russian letters with Ё and ё, space and hyphen; a character above the Cyrillic
// block is refused wherever it stands in the name.
TEST_F(CliDb, PatientNamesTakeRussianLettersOnly) {
    struct Case {
        std::string surname;
        int exitCode;
    };
    const Case cases[] = {
        {"Ёлкин", 0}, {"ёлкин", 0}, {"Петров-Водкин", 0}, {"'Ван Дер'", 0},
        {"Ли中", 2},  {"中Ли", 2},  {"Ѐлкин", 2},         {"Smith", 2},
    };
    for (const auto& c : cases) {
        const auto r = run("patient add --surname " + c.surname + " --born 1950-01-01 --sex m");
        EXPECT_EQ(r.exitCode, c.exitCode) << c.surname << "\n" << r.output;
        if (c.exitCode != 0) {
            EXPECT_TRUE(contains(r.output, "только русские буквы")) << c.surname << "\n" << r.output;
        }
    }
}

TEST_F(CliDb, BadInputGetsAClearMessage) {
    struct Case {
        std::string args;
        int exitCode;
        std::string message;
    };
    const Case cases[] = {
        {"patient add --surname Smith --born 1950-01-01 --sex m", 2, "только русские буквы"},
        {"patient add --surname Иванов --born 1950-13-01 --sex m", 2, "ГГГГ-ММ-ДД"},
        {"patient add --surname Иванов --born 1950-01-01 --sex x", 2, "Пол"},
        {"patient add --born 1950-01-01 --sex m", 2, "хотя бы фамилию"},
        {"patient add --surname Иванов --born 1950-01-01 --sex m --nib 1234567890", 2, "длиннее 9 символов"},
        {"patient add --surname Иванов --born 1899-12-31 --sex m", 2, "от 01.01.1900"},
        {"patient add --surname Иванов --born 2999-01-01 --sex m", 2, "от 01.01.1900"},
        {"patient add --surname Иванов --born 1950-01-01junk --sex m", 2, "ГГГГ-ММ-ДД"},
        {"patient add --surname Иванов --born '1950-01-01 ' --sex m", 2, "ГГГГ-ММ-ДД"},
        {"patient add --surname Иванов --born 1950-01-01 --sex m --nib $'1\t2'", 2, "табуляция"},
        {"patient add --surname Иванов --born 1950-01-01 --sex m --nib $'1\n2'", 2, "перевод строки"},
        {"patient list --order AGE", 2, "Порядок"},
        {"study list --patient 999", 1, "не найден"},
        {"study recalc", 2, "--all или --id"},
        {"study recalc --id 5", 1, "не найдено"},
        {"classifier import /nonexistent.csv", 1, "Не удалось открыть"},
        {"db merge /nonexistent.mdb", 1, "не найден"},
        {"db frobnicate", 2, "torvel-cli db"},
        {"db copy " + (std::filesystem::temp_directory_path() / "torvel-no-such-dir/x.db").string(), 1,
         "не существует"},
    };
    for (const auto& c : cases) {
        const auto r = run(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args << "\n" << r.output;
        EXPECT_TRUE(contains(r.output, c.message)) << c.args << "\n" << r.output;
    }
}

TEST_F(CliDb, ClassifierImportFromCsv) {
    const auto csv = home_ / "mkb.csv";
    std::ofstream(csv) << "level,code,name,parent\n0,1,Класс,\n1,2,Блок,1\n2,3,Рубрика,2\n3,Q1.0,Болезнь,3\n";
    auto r = run("classifier import " + csv.string());
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(contains(r.output, "классов 1, блоков 1, рубрик 1, заболеваний 1"));
    std::ofstream(csv) << "";
    r = run("classifier import " + csv.string());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(contains(r.output, "Классификатор не изменён"));
    EXPECT_TRUE(contains(run("db info").output, "заболеваний 1"));
}

}  // namespace
