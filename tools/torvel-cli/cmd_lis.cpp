// torvel-cli lis queue | retry | send | listen: the queue of results to the laboratory
// information system (LIS), sending studies through it, and a small LIS of our own.
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <iostream>

#include "cli_common.h"
#include "cli_links.h"
#include "cli_lis.h"
#include "commands.h"
#include "db/lis_queue.h"
#include "db/studies.h"
#include "session/lis_sender.h"

namespace torvel::cli {

namespace {

constexpr const char* kLisUsage =
    "Использование:\n"
    "  torvel-cli lis queue [--home ПАПКА]\n"
    "  torvel-cli lis retry [--home ПАПКА]\n"
    "  torvel-cli lis send --study ID [--study ID ...] [--hl7 ХОСТ:ПОРТ | --astm ХОСТ:ПОРТ] [--home ПАПКА]\n"
    "  torvel-cli lis listen (--hl7 ХОСТ:ПОРТ | --astm ХОСТ:ПОРТ) [--patients ФАЙЛ] [--reject-next N] "
    "[--count N]\n";
// How many reply timeouts `send` waits for each study before it leaves the rest queued.
constexpr int kSendAttempts = 3;

const char* lisStateText(db::LisQueue::State s) {
    switch (s) {
        case db::LisQueue::State::Waiting:
            return "ожидает";
        case db::LisQueue::State::Sent:
            return "отправлено";
        case db::LisQueue::State::Failed:
            return "отклонено";
    }
    return "";
}

int runLisQueue(ArgList args) {
    const auto folder = takeProgramFolder(args);
    std::vector<std::string> rest;
    if (!onlyPositionals(args, 0, "torvel-cli lis queue [--home ПАПКА]", rest)) {
        return kExitUsage;
    }
    const auto database = openProgramDatabase(folder);
    const db::LisQueue queue(*database);
    const auto entries = queue.list();
    std::cout << "ID\tИсследование\tВерсия\tСообщение\tСостояние\tПопытки\tОшибка\n";
    for (const auto& e : entries) {
        std::cout << e.id << "\t" << e.studyId << "\t" << e.version << "\t" << e.messageId.toStdString()
                  << "\t" << lisStateText(e.state) << "\t" << e.attempts << "\t" << e.lastError.toStdString()
                  << "\n";
    }
    const auto c = queue.counts();
    std::cout << "Отправлено: " << c.sent << ", ожидают: " << c.waiting << ", отклонено: " << c.failed
              << "\n";
    return kExitOk;
}

int runLisRetry(ArgList args) {
    const auto folder = takeProgramFolder(args);
    std::vector<std::string> rest;
    if (!onlyPositionals(args, 0, "torvel-cli lis retry [--home ПАПКА]", rest)) {
        return kExitUsage;
    }
    const auto database = openProgramDatabase(folder);
    const int changed = db::LisQueue(*database).retryAll(QDateTime::currentDateTimeUtc());
    std::cout << "Снова к отправке: " << changed << "\n";
    return kExitOk;
}

// The link of --hl7 / --astm over the settings' own; false after a message for a bad option.
bool applyLinkOption(ArgList& args, LisSettings& settings) {
    const auto hl7 = args.take("--hl7");
    const auto astm = args.take("--astm");
    if (hl7 && astm) {
        std::cerr << "Укажите только одно из --hl7 и --astm\n";
        return false;
    }
    if (!hl7 && !astm) {
        return true;
    }
    const auto address = parseTcpAddress(hl7 ? *hl7 : *astm);
    if (!address) {
        std::cerr << "Неверный адрес " << (hl7 ? *hl7 : *astm) << ": ожидается ХОСТ:ПОРТ (порт 1..65535)\n";
        return false;
    }
    settings.enabled = true;
    settings.protocol = hl7 ? LisSettings::Protocol::Hl7 : LisSettings::Protocol::Astm;
    settings.host = address->first;
    settings.port = std::stoi(address->second);
    settings.serialDevice.clear();
    return true;
}

int runLisSend(ArgList args) {
    const auto folder = takeProgramFolder(args);
    const auto studyTexts = args.takeAll("--study");
    LisSettings settings = readConfSettings(folder).lis;
    if (!applyLinkOption(args, settings)) {
        return kExitUsage;
    }
    std::vector<std::string> rest;
    if (!onlyPositionals(
            args, 0, "torvel-cli lis send --study ID [--study ID ...] [--hl7 ХОСТ:ПОРТ | --astm ХОСТ:ПОРТ]",
            rest)) {
        return kExitUsage;
    }
    const auto parsed = parseStudyIds(studyTexts);
    if (!parsed) {
        return kExitUsage;
    }
    const QList<qint64>& ids = *parsed;
    if (ids.isEmpty()) {
        std::cerr << "Укажите хотя бы одно исследование (--study ID)\n" << kLisUsage;
        return kExitUsage;
    }
    if (!settings.enabled) {
        std::cerr << "Связь с ЛИС выключена в настройках ([LIS] Enabled): укажите --hl7 или --astm\n";
        return kExitUsage;
    }
    const auto database = openProgramDatabase(folder);
    const db::StudyRepository studies(*database);
    for (const qint64 id : ids) {
        if (!studies.get(id)) {
            std::cerr << "Исследования " << id << " нет в базе данных\n";
            return kExitFailure;
        }
    }
    const db::LisQueue queue(*database);
    QVector<qint64> entryIds;
    for (const qint64 id : ids) {
        entryIds << queue.enqueue(id).id;
    }

    // Not the window's name: a start releases the claims of its own name, never the window's.
    session::LisSender sender(
        *database, settings,
        session::lisWorkstationName(QString::fromStdString(folder.root.string())) + QStringLiteral("/cli"));
    const NamesTable names = readNamesTable(folder);
    sender.setNames(names);
    // Every study waits for its attempts' replies, one after the other.
    const qint64 limitMs = qint64(settings.replySeconds) * 1000 * kSendAttempts * ids.size();
    QElapsedTimer elapsed;
    elapsed.start();
    // Settled: each entry acknowledged or rejected by the LIS (a rejected one waits for a person).
    const auto settled = [&] {
        const auto entries = queue.list();
        return std::none_of(entries.begin(), entries.end(), [&](const db::LisQueue::Entry& e) {
            return entryIds.contains(e.id) && e.state == db::LisQueue::State::Waiting;
        });
    };
    // The sender reports through its signal; the check also runs on a tick, so that the
    // bound holds when it says nothing.
    QTimer tick;
    const auto check = [&] {
        if (settled() || elapsed.elapsed() >= limitMs) {
            QCoreApplication::exit(0);
        }
    };
    QObject::connect(&sender, &session::LisSender::stateChanged, check);
    QObject::connect(&tick, &QTimer::timeout, check);
    tick.start(100);
    bool interrupted = false;
    const InterruptHandler onInterrupt([&] {
        interrupted = true;
        QCoreApplication::exit(0);
    });
    sender.start();
    sender.drainNow();
    if (!settled() && !interrupted) {
        QCoreApplication::exec();
    }
    // What the link still has to say (the end of the transfer) goes out before the link is closed.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 500);
    sender.stop();

    int left = 0;
    const auto entries = queue.list();
    for (const auto& e : entries) {
        if (!entryIds.contains(e.id)) {
            continue;
        }
        if (e.state == db::LisQueue::State::Sent) {
            std::cout << "Исследование " << e.studyId << " (сообщение " << e.messageId.toStdString()
                      << "): ЛИС подтвердила\n";
            continue;
        }
        ++left;
        std::cout << "Исследование " << e.studyId << " (сообщение " << e.messageId.toStdString() << "): "
                  << (e.state == db::LisQueue::State::Failed ? "отклонено ЛИС" : "осталось в очереди")
                  << (e.lastError.isEmpty() ? std::string() : ": " + e.lastError.toStdString()) << "\n";
    }
    if (left > 0) {
        std::cerr << "Не подтверждено ЛИС: " << left << " из " << entryIds.size()
                  << "; остаются в очереди (torvel-cli lis queue)\n";
        return kExitLisQueued;
    }
    return kExitOk;
}

}  // namespace

int runLis(ArgList args) {
    const auto sub = args.takeSubcommand();
    if (sub == "listen") {
        return runLisListen(std::move(args));
    }
    if (sub == "queue") {
        return runLisQueue(std::move(args));
    }
    if (sub == "retry") {
        return runLisRetry(std::move(args));
    }
    if (sub == "send") {
        return runLisSend(std::move(args));
    }
    std::cerr << kLisUsage;
    return kExitUsage;
}

}  // namespace torvel::cli
