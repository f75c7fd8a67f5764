#include "cli_common.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QDir>

#include <cerrno>
#include <csignal>
#include <iostream>

#include "acquisition/io/database_store.h"
#include "core/calc_settings.h"
#include "core/indicator_texts.h"
#include "core/protected_files.h"

namespace torvel::cli {

namespace {
// The handler wakes the event loop through this pipe: writing is all a signal handler may do.
int gWake[2] = {-1, -1};
std::optional<std::string> gDatabaseOption;
void wakeOnSignal(int) {
    const int saved = errno;
    if (gWake[1] >= 0) {
        const char byte = 1;
        (void)!::write(gWake[1], &byte, 1);
    }
    errno = saved;
}
}  // namespace

InterruptHandler::InterruptHandler(std::function<void()> onInterrupt) : onInterrupt_(std::move(onInterrupt)) {
    if (gWake[0] < 0 && ::pipe2(gWake, O_CLOEXEC | O_NONBLOCK) != 0) {
        gWake[0] = gWake[1] = -1;
    }
    if (gWake[0] >= 0) {
        notifier_ = std::make_unique<QSocketNotifier>(gWake[0], QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
            char buf[64];
            while (::read(gWake[0], buf, sizeof buf) > 0) {
            }
            if (onInterrupt_) {
                onInterrupt_();
            }
        });
    }
    struct sigaction action {};
    action.sa_handler = wakeOnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

InterruptHandler::~InterruptHandler() {
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
}

namespace {
void sayUnreadable(const std::string& problem) {
    std::cerr << problem << ": используются значения по умолчанию\n";
}
}  // namespace

session::SettingsFiles readConfSettings(const ProgramFolder& folder) {
    session::SettingsFiles settings(folder);
    settings.readConf(sayUnreadable);
    return settings;
}

AnalyserRoster readRoster(const ProgramFolder& folder, std::vector<std::string>* notices) {
    auto settings = readConfSettings(folder);
    settings.readWifiFile(sayUnreadable);
    return settings.roster(notices);
}

NamesTable readNamesTable(const ProgramFolder& folder) {
    session::SettingsFiles settings(folder);
    settings.readNames(sayUnreadable);
    return settings.names;
}

std::optional<QList<qint64>> parseStudyIds(const std::vector<std::string>& texts) {
    QList<qint64> ids;
    for (const auto& t : texts) {
        bool ok = false;
        ids << QString::fromStdString(t).toLongLong(&ok);
        if (!ok || ids.back() < 1) {
            std::cerr << "Номер исследования должен быть целым положительным числом: " << t << "\n";
            return std::nullopt;
        }
    }
    return ids;
}

ProgramFolder takeProgramFolder(ArgList& args) {
    ProgramFolder folder = resolveProgramFolder(args.take("--home"));
    // No file a command writes may land on the database, the settings or the passwords.
    protectProgramFolder(folder);
    protectFile(defaultPasswordFile());
    return folder;
}

void setDatabaseOption(std::optional<std::string> url) {
    gDatabaseOption = std::move(url);
}

db::DatabaseAddress programDatabaseAddress(const ProgramFolder& folder) {
    return db::resolveDatabaseAddress(
        gDatabaseOption ? std::optional<QString>(QString::fromStdString(*gDatabaseOption)) : std::nullopt,
        folder);
}

std::unique_ptr<db::Database> openProgramDatabase(const ProgramFolder& folder) {
    const auto address = programDatabaseAddress(folder);
    if (!address.isServer()) {
        const QString dataDir = QString::fromStdString(folder.dataDir().string());
        if (!QDir().mkpath(dataDir)) {
            throw db::DbError(QStringLiteral("Не удалось создать папку %1").arg(dataDir));
        }
    }
    auto database = db::Database::open(address);
    completeKeptCurves(*database, folder);
    return database;
}

void completeKeptCurves(const db::Database& database, const ProgramFolder& folder) {
    const auto settings = readIndicatorSettings(readConfSettings(folder).confFile(), nullptr);
    const auto kept = acquisition::io::completeFromKeptCurves(database, folder.dataDir(), settings);
    for (const auto& done : kept.completed) {
        std::cerr << "Исследование " << done.row << " дописано в базу данных из файла " << done.file.string()
                  << "\n";
    }
    for (const auto& problem : kept.problems) {
        std::cerr << problem << "\n";
    }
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

namespace {

// Display width of UTF-8 text: one column per code point.
std::size_t columns(const std::string& s) {
    std::size_t n = 0;
    for (const unsigned char c : s) {
        n += (c & 0xC0) != 0x80 ? 1 : 0;
    }
    return n;
}

std::string pad(const std::string& s, std::size_t width) {
    const std::size_t w = columns(s);
    return w >= width ? s : s + std::string(width - w, ' ');
}

}  // namespace

void printIndicatorTable(const IndicatorFields& fields) {
    std::cout << pad("Поле", 6) << pad("Обозн.", 8) << pad("Текущее", 14) << "Сохранённое\n";
    for (int k = 1; k <= kSlotCount; ++k) {
        const auto& f = fields[static_cast<std::size_t>(k - 1)];
        const std::string live = f ? liveIndicatorText(k, *f, kSep) : "";
        const std::string stored = f ? storedIndicatorText(k, *f, kSep) : "";
        std::cout << pad(std::string(slotInfo(k).field), 6) << pad(std::string(slotInfo(k).designation), 8)
                  << pad(live, 14) << stored << "\n";
    }
}

}  // namespace torvel::cli
