#include "app/settings_files.h"

#include <filesystem>

namespace torvel::app {

namespace {
constexpr const char* kConf = "Torvel_Conf.ini";
constexpr const char* kNames = "Torvel_Alias_Names.ini";
constexpr const char* kZak = "Zak.ini";
constexpr const char* kTcp = "TCP_Conf.ini";
}  // namespace

std::string SettingsFiles::reloadNames() {
    names.restoreBuiltIn();
    const auto file = IniFile::load(this->file(kNames));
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
    if (const auto file = IniFile::load(this->file(kConf))) {
        report.status = ConfSettings::kFileFound;
        conf.read(*file, &report.notices);
    } else {
        report.status = ConfSettings::kFileMissing;
    }
    (void)saveNames();
    const auto zakFile = IniFile::load(this->file(kZak));
    std::vector<std::string> zakNotices;
    zak = readZak(zakFile ? &*zakFile : nullptr, &zakNotices);
    if (zakFile && !zakNotices.empty()) {
        report.status =
            "Zak.ini: " + std::to_string(zakNotices.size()) + " значений не прочитано, установлены начальные";
    }
    report.notices.insert(report.notices.end(), zakNotices.begin(), zakNotices.end());
    const auto tcpFile = IniFile::load(this->file(kTcp));
    wifi = readWifi(tcpFile ? &*tcpFile : nullptr);
    return report;
}

bool SettingsFiles::saveIni(const char* name, const std::function<void(IniFile&)>& fill, QString* error) {
    std::error_code ec;
    std::filesystem::create_directories(folder_.root, ec);
    IniFile ini = IniFile::load(file(name)).value_or(IniFile{});
    fill(ini);
    if (!ini.save(file(name))) {
        if (error != nullptr) {
            *error = QStringLiteral("Не удалось записать файл %1")
                         .arg(QString::fromStdString(file(name).string()));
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
    bool ok = saveIni(
        kConf, [this](IniFile& f) { conf.write(f); }, error);
    ok = saveNames(error) && ok;
    ok = saveIni(
             kZak, [this](IniFile& f) { writeZak(f, zak); }, error) &&
         ok;
    ok = saveIni(
             kTcp, [this](IniFile& f) { writeWifi(f, wifi); }, error) &&
         ok;
    return ok;
}

}  // namespace torvel::app
