#include "device/io/logging.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QStringList>

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

#include "core/rotating_log.h"

namespace torvel::device::io {

namespace {

constexpr const char* kPrefix = "torvel.";

struct LogState {
    std::mutex mutex;
    std::unique_ptr<RotatingLogFile> file;
    bool echo = false;
    QtMessageHandler previous = nullptr;
    bool installed = false;
};

LogState& state() {
    static LogState s;
    return s;
}

const char* levelName(QtMsgType type) {
    switch (type) {
        case QtDebugMsg:
            return "debug";
        case QtInfoMsg:
            return "info";
        case QtWarningMsg:
            return "warning";
        case QtCriticalMsg:
            return "critical";
        case QtFatalMsg:
            break;
    }
    return "fatal";
}

void passOn(QtMessageHandler previous, QtMsgType type, const QMessageLogContext& context,
            const QString& message) {
    if (previous != nullptr) {
        previous(type, context, message);
    } else {
        fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
    }
}

void handleMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    LogState& s = state();
    const bool ours = context.category != nullptr && std::strncmp(context.category, kPrefix, 7) == 0;
    QtMessageHandler previous = nullptr;
    bool echo = true;
    {
        const std::lock_guard lock(s.mutex);
        previous = s.previous;
        if (ours && s.file) {
            const QString line =
                QStringLiteral("%1 %2 %3: %4")
                    .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")),
                         QString::fromLatin1(levelName(type)), QString::fromLatin1(context.category),
                         message);
            (void)s.file->append(line.toStdString());
            echo = s.echo;
        }
    }
    if (echo) {
        passOn(previous, type, context, message);
    }
}

}  // namespace

std::optional<QString> logRulesFromOption(const QString& option, QString& error) {
    static const QRegularExpression item(QStringLiteral(
        R"(^(?:torvel\.)?(link|db|run|calibration|lis|\*)(?:\.(debug|info|warning|critical))?(?:=(true|false))?$)"));
    QStringList rules;
    for (const QString& part : option.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString text = part.trimmed();
        const auto m = item.match(text);
        if (!m.hasMatch()) {
            error = QStringLiteral(
                        "Неизвестная категория журнала: %1 (ожидается link, db, run, calibration, "
                        "lis или *, например --log link,db)")
                        .arg(text);
            return std::nullopt;
        }
        QString rule = QString::fromLatin1(kPrefix) + m.captured(1);
        if (m.hasCaptured(2)) {
            rule += QLatin1Char('.') + m.captured(2);
        }
        rule += QLatin1Char('=') + (m.hasCaptured(3) ? m.captured(3) : QStringLiteral("true"));
        rules << rule;
    }
    return rules.join(QLatin1Char('\n'));
}

std::filesystem::path logFileOf(const ProgramFolder& folder) {
    return folder.root / "Log" / "torvel.log";
}

void startLogging(const ProgramFolder& folder, const QString& rules, bool echo) {
    LogState& s = state();
    {
        const std::lock_guard lock(s.mutex);
        s.file = std::make_unique<RotatingLogFile>(logFileOf(folder));
        s.echo = echo;
    }
    QLoggingCategory::setFilterRules(QStringLiteral("torvel.*=false\n") + rules);
    if (!s.installed) {
        s.installed = true;
        const QtMessageHandler previous = qInstallMessageHandler(handleMessage);
        const std::lock_guard lock(s.mutex);
        s.previous = previous;
    }
}

}  // namespace torvel::device::io
