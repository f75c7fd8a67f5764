#include "cli_common.h"

#include <unistd.h>

#include <QDir>

#include <csignal>
#include <iostream>

namespace torvel::cli {

namespace {
volatile std::sig_atomic_t gInterrupted = 0;
void onInterrupt(int) {
    gInterrupted = 1;
}
}  // namespace

void catchInterrupts() {
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
}

bool interrupted() {
    return gInterrupted != 0;
}

ProgramFolder takeProgramFolder(ArgList& args) {
    return resolveProgramFolder(args.take("--home"));
}

std::optional<IniFile> readSettingsFile(const std::filesystem::path& file) {
    IniFile::Read r = IniFile::read(file);
    if (r.status == IniFile::Read::Status::Unreadable) {
        std::cerr << r.problem << ": используются значения по умолчанию\n";
    }
    return std::move(r.file);
}

std::unique_ptr<db::Database> openProgramDatabase(const ProgramFolder& folder) {
    const QString dataDir = QString::fromStdString(folder.dataDir().string());
    if (!QDir().mkpath(dataDir)) {
        throw db::DbError(QStringLiteral("Не удалось создать папку %1").arg(dataDir));
    }
    return db::Database::open(QString::fromStdString(folder.databaseFile().string()));
}

void printMessage(std::ostream& out, const QString& message) {
    QString text = message;
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    out << text.toStdString() << "\n";
}

ProgressBar::ProgressBar(std::string title) : title_(std::move(title)), tty_(isatty(STDERR_FILENO) != 0) {}

ProgressBar::~ProgressBar() {
    if (tty_ && lastPercent_ >= 0) {
        std::cerr << "\n";
    }
}

void ProgressBar::update(long long done, long long total) {
    if (!tty_ || total <= 0) {
        return;
    }
    const int percent = static_cast<int>(done * 100 / total);
    if (percent == lastPercent_) {
        return;
    }
    lastPercent_ = percent;
    constexpr int kWidth = 40;
    const int filled = percent * kWidth / 100;
    std::cerr << "\r" << title_ << " [" << std::string(static_cast<std::size_t>(filled), '#')
              << std::string(static_cast<std::size_t>(kWidth - filled), ' ') << "] " << percent << "% ("
              << done << "/" << total << ")" << std::flush;
}

bool onlyPositionals(const ArgList& args, std::size_t count, const char* usage,
                     std::vector<std::string>& out) {
    std::string error;
    out = args.positionals(error);
    if (error.empty() && out.size() != count) {
        error = "Неверное число аргументов";
    }
    if (!error.empty()) {
        std::cerr << error << "\nИспользование: " << usage << "\n";
        return false;
    }
    return true;
}

}  // namespace torvel::cli
