#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/curve_file.h"
#include "core/ini_file.h"
#include "core/protected_files.h"
#include "core/safe_file.h"
#include "core/text_escape.h"

namespace torvel {
namespace {

namespace fs = std::filesystem;

class TempDir {
  public:
    TempDir() {
        std::string templ = (fs::temp_directory_path() / "torvel-safe-XXXXXX").string();
        path = mkdtemp(templ.data());
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    fs::path path;
};

void writeRaw(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

std::string readRaw(const fs::path& file) {
    return readFileLimited(file, 1 << 20).bytes;
}

TEST(PrintableText, EscapesControlsAndStrayBytesAndCutsLongText) {
    EXPECT_EQ(printableText("Привет\tмир\r\n"), "Привет\\tмир\\r\\n");
    EXPECT_EQ(printableText(std::string("a\0b\x1b[2J\xff", 8)), "a\\x00b\\x1B[2J\\xFF");
    const std::string longLine(100'000'000 / 1000, 'x');
    const auto shown = printableText(longLine);
    EXPECT_EQ(shown, std::string(80, 'x') + "…");
}

TEST(ReadFileLimited, FoldersDevicesAndHugeFilesAreRefused) {
    TempDir dir;
    EXPECT_EQ(readFileLimited(dir.path, 100).status, FileRead::Status::NotAFile);
    EXPECT_EQ(readFileLimited("/dev/null", 100).status, FileRead::Status::NotAFile);
    EXPECT_EQ(readFileLimited("/dev/zero", 100, FileKinds::AnyButFolders).status, FileRead::Status::TooLarge);
    EXPECT_EQ(readFileLimited(dir.path / "none", 100).status, FileRead::Status::Missing);
    writeRaw(dir.path / "big", std::string(101, 'a'));
    EXPECT_EQ(readFileLimited(dir.path / "big", 100).status, FileRead::Status::TooLarge);
    EXPECT_TRUE(readFileLimited(dir.path / "big", 101).ok());
}

TEST(CurveFile, FolderAndEndlessDeviceAreErrorsAndLongLinesAreNotEchoed) {
    TempDir dir;
    EXPECT_NE(readCurveFile(dir.path).error.find("папка"), std::string::npos);
    EXPECT_NE(readCurveFile("/dev/zero").error.find("слишком велик"), std::string::npos);
    writeRaw(dir.path / "long.txt", "500\n" + std::string(500'000, '9') + "x\n");
    const auto r = readCurveFile(dir.path / "long.txt");
    EXPECT_NE(r.error.find("Строка 2"), std::string::npos);
    EXPECT_LT(r.error.size(), 300u);
}

TEST(AtomicWrite, KeepsPermissionsAndWritesThroughASymlinkToItsTarget) {
    TempDir dir;
    const auto real = dir.path / "real.ini";
    writeRaw(real, "old");
    fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const auto link = dir.path / "link.ini";
    fs::create_symlink(real, link);

    EXPECT_EQ(writeFileAtomically(link, "new"), "");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(readRaw(real), "new");
    EXPECT_EQ(fs::status(real).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_FALSE(fs::exists(dir.path / "real.ini.tmp"));

    AtomicWrite noLinks;
    noLinks.followSymlink = false;
    EXPECT_NE(writeFileAtomically(link, "evil", noLinks), "");
    EXPECT_EQ(readRaw(real), "new");

    AtomicWrite privateFile;
    privateFile.forcedMode = fs::perms::owner_read | fs::perms::owner_write;
    EXPECT_EQ(writeFileAtomically(dir.path / "secret", "x", privateFile), "");
    EXPECT_EQ(fs::status(dir.path / "secret").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_NE(writeFileAtomically(dir.path, "x"), "");  // a folder is never replaced
}

TEST(AtomicWrite, ReadOnlyTargetKeptAndTheUsersOwnTmpFileUntouched) {
    TempDir dir;
    const auto readOnly = dir.path / "ro.xls";
    writeRaw(readOnly, "old");
    fs::permissions(readOnly, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_NE(writeFileAtomically(readOnly, "new").find("только для чтения"), std::string::npos);
    EXPECT_EQ(readRaw(readOnly), "old");

    writeRaw(dir.path / "out.xls.tmp", "mine");
    EXPECT_EQ(writeFileAtomically(dir.path / "out.xls", "new"), "");
    EXPECT_EQ(readRaw(dir.path / "out.xls.tmp"), "mine");
    EXPECT_EQ(readRaw(dir.path / "out.xls"), "new");
    // Nothing but the two files: no temporary file is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 3);
}

TEST(ProtectedFiles, TheDatabaseItsCompanionsAndSettingsUnderAnySpelling) {
    TempDir dir;
    const ProgramFolder folder{dir.path / "home"};
    fs::create_directories(folder.dataDir());
    writeRaw(folder.databaseFile(), "database");
    protectProgramFolder(folder);
    fs::create_directory_symlink(folder.dataDir(), dir.path / "linked");
    fs::create_hard_link(folder.databaseFile(), dir.path / "hard.db");
    fs::create_symlink(folder.databaseFile(), dir.path / "link.db");
    const fs::path spellings[] = {
        folder.databaseFile(),
        dir.path / "linked" / "Torvel_Base.db",
        folder.dataDir() / ".." / "Data" / "Torvel_Base.db",
        dir.path / "hard.db",
        dir.path / "link.db",
        dir.path / "linked" / "Torvel_Base.db-wal",
        folder.dataDir() / "Torvel_Base.db-shm",
        folder.dataDir() / "Torvel_Base.db-journal",
        folder.confFile(),
        folder.root / "Zak.ini",
    };
    for (const auto& target : spellings) {
        EXPECT_NE(protectedTargetProblem(target), "") << target;
        EXPECT_NE(writeFileAtomically(target, "export"), "") << target;
    }
    EXPECT_EQ(readRaw(folder.databaseFile()), "database");
    EXPECT_FALSE(fs::exists(folder.confFile()));
    EXPECT_EQ(protectedTargetProblem(folder.dataDir() / "export.xls"), "");
    EXPECT_EQ(protectedTargetProblem(folder.dataDir() / "Torvel_Base_backup.db"), "");
}

TEST(RegularFile, DevicesFifosAndFoldersRefusedWithoutOpening) {
    TempDir dir;
    const auto fifo = dir.path / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    writeRaw(dir.path / "plain", "x");
    EXPECT_NE(regularFileProblem(fifo).find("канал"), std::string::npos);
    EXPECT_NE(regularFileProblem("/dev/zero").find("устройство"), std::string::npos);
    EXPECT_NE(regularFileProblem(dir.path).find("папка"), std::string::npos);
    EXPECT_NE(regularFileProblem(dir.path / "none").find("не найден"), std::string::npos);
    EXPECT_EQ(regularFileProblem(dir.path / "plain"), "");
    EXPECT_EQ(readFileLimited(fifo, 100).status, FileRead::Status::NotAFile);
}

TEST(IniRead, EncodingsAndFilesThatAreNoSettings) {
    TempDir dir;
    struct Case {
        const char* name;
        std::string bytes;
        IniFile::Read::Status status;
        const char* value;  // of [S] k, when read
    };
    const Case cases[] = {
        {"utf8", "[S]\nk=Время\n", IniFile::Read::Status::Ok, "Время"},
        {"utf8-bom", "\xEF\xBB\xBF[S]\nk=Время\n", IniFile::Read::Status::Ok, "Время"},
        {"cp1251", "[S]\nk=\xC2\xF0\xE5\xEC\xFF\n", IniFile::Read::Status::Ok, "Время"},
        {"utf16le", std::string("\xFF\xFE[\0S\0]\0\n\0k\0=\0\x12\x04\n\0", 18), IniFile::Read::Status::Ok,
         "В"},
        {"utf16be", std::string("\xFE\xFF\0[\0S\0]\0\n\0k\0=\x04\x12\0\n", 18), IniFile::Read::Status::Ok,
         "В"},
        {"utf16-no-bom", std::string("[\0S\0]\0\n\0k\0=\0x\0", 14), IniFile::Read::Status::Unreadable,
         nullptr},
        {"utf16-odd", std::string("\xFF\xFE[\0S", 5), IniFile::Read::Status::Unreadable, nullptr},
        {"huge", std::string(IniFile::kMaxBytes + 1, ';'), IniFile::Read::Status::Unreadable, nullptr},
    };
    for (const auto& c : cases) {
        writeRaw(dir.path / c.name, c.bytes);
        const auto r = IniFile::read(dir.path / c.name);
        EXPECT_EQ(r.status, c.status) << c.name;
        if (c.value != nullptr) {
            ASSERT_TRUE(r.file.has_value()) << c.name;
            EXPECT_EQ(r.file->value("S", "k"), c.value) << c.name;
        } else {
            EXPECT_NE(r.problem, "") << c.name;
        }
    }
    EXPECT_EQ(IniFile::read(dir.path).status, IniFile::Read::Status::Unreadable);
    EXPECT_EQ(IniFile::read(dir.path / "missing").status, IniFile::Read::Status::Missing);
}

}  // namespace
}  // namespace torvel
