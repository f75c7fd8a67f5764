// torvel-cli probe: the engineer's first check of a connection to an analyser.
#include <QCoreApplication>
#include <QTimer>

#include <iostream>

#include "cli_common.h"
#include "cli_links.h"
#include "commands.h"
#include "core/cp1251.h"
#include "device/commands.h"
#include "device/io/qt_serial_port.h"
#include "device/io/qt_tcp_client.h"
#include "device/io/qt_timers.h"
#include "device/packet.h"
#include "device/serial_link.h"
#include "device/wifi_link.h"

namespace torvel::cli {

namespace {

constexpr const char* kUsage = "torvel-cli probe (--port N | --device PATH | --tcp HOST:PORT)";
constexpr int kReplyWaitMs = 300;  // generous: the probe reports late replies too

std::string printable(const std::string& s) {
    std::string out;
    for (const char c : s) {
        out += (static_cast<unsigned char>(c) < 0x20) ? '?' : c;
    }
    return out;
}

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
              << "Температура: " << printable(p->temperature) << "\n"
              << "Байты 7-8: " << static_cast<int>(p->reserved[0]) << " " << static_cast<int>(p->reserved[1])
              << "\n"
              << "Частота: " << printable(p->frequencyText) << "\n"
              << "R1: " << printable(p->r1Text) << "\n"
              << "R2: " << printable(p->r2Text) << "\n";
    return true;
}

int probeSerial(const QString& path) {
    device::io::QtTimerFactory timers;
    TerminalObserver observer;
    device::io::QtSerialPort port(path);
    device::SerialLink link(1, port, timers, observer);
    device::Bytes reply;
    port.setReceiver([&](std::span<const std::uint8_t> bytes) {
        link.onReceive(bytes);
        reply.insert(reply.end(), bytes.begin(), bytes.end());
    });
    std::cout << "Порт: " << path.toStdString() << "\n";
    if (!link.open()) {
        std::cerr << port.lastError().toStdString() << "\n";
        return kExitFailure;
    }
    bool valid = false;
    // "LED=1" after 1 s, "Heat=1" 1 s later; then one measurement.
    QTimer::singleShot(2200, [&] {
        reply.clear();
        link.sendCommand(device::commands::kSend);
        QTimer::singleShot(kReplyWaitMs, [&] {
            valid = report(reply);
            link.close();
            QCoreApplication::quit();
        });
    });
    QCoreApplication::exec();
    return valid ? kExitOk : kExitFailure;
}

int probeTcp(const std::string& host, const std::string& portText) {
    device::io::QtTimerFactory timers;
    TerminalObserver observer;
    device::io::QtTcpClient client;
    device::WifiLink link(client, timers, observer);
    bool valid = false;
    client.setHandlers(
        [&] {
            link.onConnected();
            // "LED=1" after 1 s and "Heat=1" 100 ms later, each drained; then one measurement.
            QTimer::singleShot(1300, [&] {
                (void)link.takeArrived();
                if (!client.write(device::buildFrame(device::commands::kSend))) {
                    std::cout << "Не удалось отправить запрос\n";
                    link.disconnect();
                    QTimer::singleShot(300, [] { QCoreApplication::quit(); });
                    return;
                }
                QTimer::singleShot(kReplyWaitMs, [&] {
                    valid = report(link.takeArrived());
                    link.disconnect();
                    QTimer::singleShot(300, [] { QCoreApplication::quit(); });
                });
            });
        },
        [&] {
            link.onConnectFailed();
            QCoreApplication::quit();
        },
        [&] { link.onDisconnected(); });
    std::cout << "Адрес: " << host << ":" << portText << "\n";
    link.connect(host, portText);
    if (!link.isConnected() && !client.isConnected()) {
        // connect() refused the fields or is waiting for the connection
    }
    QTimer::singleShot(70000, [] { QCoreApplication::quit(); });  // beyond the link's own 60 s time-out
    QCoreApplication::exec();
    return valid ? kExitOk : kExitFailure;
}

}  // namespace

int runProbe(ArgList args) {
    std::string error;
    const auto target = takeLinkTarget(args, error);
    std::vector<std::string> rest;
    if (!target) {
        std::cerr << error << "\nИспользование: " << kUsage << "\n";
        return kExitUsage;
    }
    if (!onlyPositionals(args, 0, kUsage, rest)) {
        return kExitUsage;
    }
    return target->tcp ? probeTcp(target->host, target->port) : probeSerial(target->device);
}

}  // namespace torvel::cli
