// torvel-cli probe: the engineer's first check of a connection to an analyser.
#include <QCoreApplication>
#include <QTimer>

#include <iostream>

#include "cli_common.h"
#include "cli_links.h"
#include "commands.h"
#include "core/cp1251.h"
#include "core/text_escape.h"
#include "device/commands.h"
#include "device/packet.h"

namespace torvel::cli {

namespace {

constexpr const char* kProbeUsage =
    "torvel-cli probe (--port N | --device PATH | --tcp HOST:PORT) [--home ПАПКА]";
constexpr int kReplyWaitMs = 300;  // generous: the probe reports late replies too

// Prints the reply and says whether it was a valid packet.
bool report(const device::Bytes& reply) {
    if (reply.empty()) {
        std::cout << "Ответа нет\n";
        return false;
    }
    if (reply.size() != device::kPacketSize) {
        std::cout << "Неверная длина ответа: " << reply.size() << " байт вместо " << device::kPacketSize
                  << "\n";
        return false;
    }
    if (!device::hasValidCrc(reply)) {
        std::cout << "Неверная контрольная сумма ответа\n";
        return false;
    }
    const auto p = device::decodePacket(reply);
    std::cout << "Сигнал: " << p->value << " о.е.\n"
              << "Температура: " << printableText(p->temperature) << "\n"
              << "Байты 7-8: " << static_cast<int>(p->reserved[0]) << " " << static_cast<int>(p->reserved[1])
              << "\n"
              << "Частота: " << printableText(p->frequencyText) << "\n"
              << "R1: " << printableText(p->r1Text) << "\n"
              << "R2: " << printableText(p->r2Text) << "\n";
    return true;
}

int probe(const LinkTarget& target) {
    CliLinks links(target, 1);
    device::Bytes reply;  // everything that came back, also over several receive events
    if (!target.tcp) {
        links.port.setReceiver([&](std::span<const std::uint8_t> bytes) {
            links.link.onReceive(bytes);
            reply.insert(reply.end(), bytes.begin(), bytes.end());
        });
        std::cout << "Порт: " << target.device.toStdString() << "\n";
    } else {
        std::cout << "Адрес: " << target.host << ":" << target.port << "\n";
    }
    bool valid = false;
    const auto quit = [] { QCoreApplication::quit(); };
    const auto ask = [&] {
        if (target.tcp) {
            // The link waits for the reply up to its own time-out.
            if (!links.wifi.request(device::buildFrame(device::commands::kSend), [&](const device::Bytes& r) {
                    valid = report(r);
                    links.closeThen(quit);
                })) {
                std::cout << "Не удалось отправить запрос\n";
                links.closeThen(quit);
            }
            return;
        }
        reply.clear();
        links.link.sendCommand(device::commands::kSend);
        QTimer::singleShot(kReplyWaitMs, [&] {
            valid = report(reply);
            links.closeThen(quit);
        });
    };
    const InterruptHandler onInterrupt([&] {
        std::cerr << "Прервано\n";
        links.closeThen(quit);
    });
    if (!links.openThen(ask, quit)) {
        return kExitFailure;
    }
    QTimer::singleShot(70000, [&] {  // beyond the link's own 60 s connect time-out
        std::cerr << "Нет ответа за 70 с\n";
        quit();
    });
    QCoreApplication::exec();
    return valid ? kExitOk : kExitFailure;
}

}  // namespace

int runProbe(ArgList args) {
    const auto folder = takeProgramFolder(args);
    std::string error;
    const auto target = takeLinkTarget(args, folder, error);
    std::vector<std::string> rest;
    if (!target) {
        std::cerr << error << "\nИспользование: " << kProbeUsage << "\n";
        return kExitUsage;
    }
    if (!onlyPositionals(args, 0, kProbeUsage, rest)) {
        return kExitUsage;
    }
    return probe(*target);
}

}  // namespace torvel::cli
