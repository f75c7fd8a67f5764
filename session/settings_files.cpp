#include "session/settings_files.h"

#include <QStringList>

#include <filesystem>

#include "core/protected_files.h"
#include "core/safe_file.h"
#include "device/io/port_paths.h"

namespace torvel::session {

namespace {
constexpr const char* kConf = "Torvel_Conf.ini";
constexpr const char* kNames = "Torvel_Alias_Names.ini";
constexpr const char* kZak = "Zak.ini";
constexpr const char* kTcp = "TCP_Conf.ini";
constexpr const char* kLeftAlone = ": файл оставлен без изменений";
}  // namespace

std::optional<IniFile> SettingsFiles::readFile(const char* name, const Unreadable& unreadable) const {
    IniFile::Read r = IniFile::read(file(name));
    if (r.status == IniFile::Read::Status::Unreadable && unreadable) {
        unreadable(r.problem);
    }
    return std::move(r.file);
}

std::optional<IniFile> SettingsFiles::readFile(const char* name, StartupReport* report) const {
    return readFile(
        name, report == nullptr ? Unreadable() : [report](const std::string& problem) {
            report->status = problem + kLeftAlone;
            report->notices.push_back(report->status);
        });
}

void SettingsFiles::readConf(const Unreadable& unreadable) {
    conf = ConfSettings{};
    confFile_ = readFile(kConf, unreadable);
    if (confFile_) {
        std::vector<std::string> notices;  // the values that fell back to their defaults say nothing here
        conf.read(*confFile_, &notices);
    }
    lis = confFile_ ? readLisSettings(*confFile_) : LisSettings{};
}

void SettingsFiles::readNames(const Unreadable& unreadable) {
    names.restoreBuiltIn();
    if (const auto file = readFile(kNames, unreadable)) {
        names.read(*file);
    }
}

void SettingsFiles::readWifiFile(const Unreadable& unreadable) {
    const auto file = readFile(kTcp, unreadable);
    wifi = readWifi(file ? &*file : nullptr);
}

AnalyserRoster SettingsFiles::roster(std::vector<std::string>* notices) const {
    const auto environment = [](std::string_view name) -> std::optional<std::string> {
        const QByteArray key(name.data(), static_cast<qsizetype>(name.size()));
        if (!qEnvironmentVariableIsSet(key.constData())) {
            return std::nullopt;
        }
        return qEnvironmentVariable(key.constData()).toStdString();
    };
    return readAnalyserRoster(confFile(), wifi, environment, notices);
}

std::string SettingsFiles::devicePort(int number) const {
    return devicePortSetting(confFile_ ? &*confFile_ : nullptr, number);
}

void SettingsFiles::chooseSecondPort(const QStringList& present) {
    if (confFile_) {
        return;
    }
    const auto first = static_cast<int>(conf.value("Com_Port", "Number_Port_1"));
    if (const auto free = device::io::firstFreePortNumber(first, present)) {
        conf.set("Com_Port", "Number_Port_2", *free);
    }
}

std::string SettingsFiles::reloadNames() {
    names.restoreBuiltIn();
    const auto file = readFile(kNames, nullptr);
    if (!file) {
        return NamesTable::kFileMissing;
    }
    names.read(*file);
    return NamesTable::kFileFound;
}

SettingsFiles::StartupReport SettingsFiles::load() {
    StartupReport report;
    report.status = reloadNames();
    conf = ConfSettings{};
    confFile_ = readFile(kConf, &report);
    lis = confFile_ ? readLisSettings(*confFile_) : LisSettings{};
    if (const auto& file = confFile_) {
        report.status = ConfSettings::kFileFound;
        conf.read(*file, &report.notices);
    } else if (report.notices.empty()) {
        report.status = ConfSettings::kFileMissing;
    }
    (void)readFile(kNames, &report);
    (void)saveNames();
    const auto zakFile = readFile(kZak, &report);
    std::vector<std::string> zakNotices;
    zak = readZak(zakFile ? &*zakFile : nullptr, &zakNotices);
    if (zakFile && !zakNotices.empty()) {
        report.status =
            "Zak.ini: " + std::to_string(zakNotices.size()) + " значений не прочитано, установлены начальные";
    }
    report.notices.insert(report.notices.end(), zakNotices.begin(), zakNotices.end());
    const auto tcpFile = readFile(kTcp, &report);
    wifi = readWifi(tcpFile ? &*tcpFile : nullptr);
    return report;
}

// A file that could not be read, or that its owner made read-only, is left as
// it is: writing it back would lose what we could not read, or override the owner.
SettingsFiles::SettingsFiles(ProgramFolder folder) : folder_(std::move(folder)) {
    protectProgramFolder(folder_);
}

bool SettingsFiles::saveIni(const char* name, const std::function<void(IniFile&)>& fill, QString* error) {
    std::error_code ec;
    std::filesystem::create_directories(folder_.root, ec);
    const auto path = file(name);
    IniFile::Read current = IniFile::read(path);
    std::string problem;
    if (current.status == IniFile::Read::Status::Unreadable) {
        problem = current.problem + kLeftAlone;
    } else if (isReadOnlyFile(path)) {
        problem = "Файл " + path.string() + " только для чтения" + kLeftAlone;
    } else {
        IniFile ini = current.file.value_or(IniFile{});
        fill(ini);
        AtomicWrite how;
        how.programFile = true;
        problem = writeFileAtomically(path, ini.text(), how);
    }
    if (!problem.empty()) {
        if (error != nullptr) {
            *error = QString::fromStdString(problem);
        }
        return false;
    }
    return true;
}

bool SettingsFiles::saveNames(QString* error) {
    return saveIni(
        kNames, [this](IniFile& f) { names.write(f); }, error);
}

bool SettingsFiles::saveAll(QString* error) {
    QStringList problems;
    const auto save = [&](const char* name, const std::function<void(IniFile&)>& fill) {
        QString problem;
        if (!saveIni(name, fill, &problem)) {
            problems << problem;
        }
    };
    save(kConf, [this](IniFile& f) {
        conf.write(f);
        if (lis != LisSettings{} || f.hasSection(kLisSection)) {
            writeLisSettings(f, lis);
        }
    });
    save(kNames, [this](IniFile& f) { names.write(f); });
    save(kZak, [this](IniFile& f) { writeZak(f, zak); });
    save(kTcp, [this](IniFile& f) { writeWifi(f, wifi); });
    if (error != nullptr) {
        *error = problems.join(QStringLiteral("; "));
    }
    return problems.isEmpty();
}

}  // namespace torvel::session
