// torvel-cli lis listen: a small laboratory system of our own on TCP (HL7 over MLLP or ASTM
// over E1381) that acknowledges and prints what it receives, for the tests and the demo.
#include <QCoreApplication>
#include <QDateTime>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>

#include "cli_common.h"
#include "cli_links.h"
#include "cli_lis.h"
#include "device/io/qt_timers.h"
#include "lis/e1381.h"
#include "lis/listener.h"
#include "lis/mllp.h"

namespace torvel::cli {

namespace {

constexpr const char* kListenUsage =
    "torvel-cli lis listen (--hl7 ХОСТ:ПОРТ | --astm ХОСТ:ПОРТ) [--patients ФАЙЛ] [--reject-next N] "
    "[--count N]";

lis::DateTime listenNow() {
    const QDateTime t = QDateTime::currentDateTime();
    return {{t.date().year(), t.date().month(), t.date().day()},
            t.time().hour(),
            t.time().minute(),
            t.time().second()};
}

std::string listenErrorText(const QTcpServer& server) {
    switch (server.serverError()) {
        case QAbstractSocket::AddressInUseError:
            return "адрес уже занят другой программой";
        case QAbstractSocket::SocketAddressNotAvailableError:
            return "у этого компьютера нет такого адреса";
        case QAbstractSocket::SocketAccessError:
            return "нет прав слушать этот порт";
        default:
            return server.errorString().toStdString();
    }
}

void printListenerLines(const lis::ListenerReport& report) {
    for (const auto& line : report.lines) {
        std::cout << line << "\n";
    }
    std::cout << std::flush;
}

std::optional<int> takeListenCount(ArgList& args, const std::string& name) {
    const auto text = args.take(name);
    if (!text) {
        return 0;
    }
    bool ok = false;
    const int n = QString::fromStdString(*text).toInt(&ok);
    if (!ok || n < 0) {
        std::cerr << name << ": ожидается целое неотрицательное число: " << *text << "\n";
        return std::nullopt;
    }
    return n;
}

// One connection of the listener: the bytes in, the replies out.
class ListenConnection {
  public:
    ListenConnection(QTcpSocket* socket, bool hl7, lis::ListenerState& state, device::TimerFactory& timers,
                     std::function<void()> onAccepted)
        : socket_(socket), hl7_(hl7), state_(state), onAccepted_(std::move(onAccepted)) {
        if (!hl7_) {
            const auto sink = [this](std::string_view bytes) { write(bytes); };
            receiver_ = std::make_unique<lis::e1381::E1381Receiver>(
                sink, timers, [this](std::vector<std::string> records) { onRecords(records); });
            sender_ = std::make_unique<lis::e1381::E1381Sender>(sink, timers, [](const auto&) {});
            sender_->setReceiver(receiver_.get());
        }
    }

    void onBytes(const QByteArray& bytes) {
        const std::string_view view(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        if (!hl7_) {
            sender_->onReceive(view);
            return;
        }
        reader_.feed(view);
        while (auto message = reader_.next()) {
            lis::ListenerReport report;
            const std::string reply = state_.onHl7(*message, listenNow(), report);
            printListenerLines(report);
            write(lis::mllpFrame(reply));
            if (report.accepted) {
                onAccepted_();
            }
        }
    }

  private:
    void onRecords(const std::vector<std::string>& records) {
        lis::ListenerReport report;
        const auto reply = state_.onAstm(records, listenNow(), report);
        printListenerLines(report);
        if (!reply.empty()) {
            sender_->send(reply);
        }
        if (report.accepted) {
            onAccepted_();
        }
    }
    void write(std::string_view bytes) {
        socket_->write(bytes.data(), static_cast<qint64>(bytes.size()));
        socket_->flush();
    }

    QTcpSocket* socket_;
    bool hl7_;
    lis::ListenerState& state_;
    std::function<void()> onAccepted_;
    lis::MllpReader reader_;
    std::unique_ptr<lis::e1381::E1381Receiver> receiver_;
    std::unique_ptr<lis::e1381::E1381Sender> sender_;
};

}  // namespace

int runLisListen(ArgList args) {
    (void)takeProgramFolder(args);  // only where the log goes
    const auto hl7 = args.take("--hl7");
    const auto astm = args.take("--astm");
    const auto patientsFile = args.take("--patients");
    const auto rejectNext = takeListenCount(args, "--reject-next");
    const auto count = takeListenCount(args, "--count");
    std::vector<std::string> rest;
    if (!rejectNext || !count || !onlyPositionals(args, 0, kListenUsage, rest)) {
        return kExitUsage;
    }
    if (hl7.has_value() == astm.has_value()) {
        std::cerr << "Укажите одно из --hl7 и --astm.\nИспользование: " << kListenUsage << "\n";
        return kExitUsage;
    }
    if (astm && *rejectNext > 0) {
        // An E1381 link has no refusal of a whole message (only of a frame, which is sent again).
        std::cerr << "--reject-next действует только с --hl7\n";
        return kExitUsage;
    }
    const std::string addressText = hl7 ? *hl7 : *astm;
    const auto address = parseTcpAddress(addressText);
    if (!address) {
        std::cerr << "Неверный адрес " << addressText << ": ожидается ХОСТ:ПОРТ (порт 1..65535)\n";
        return kExitUsage;
    }
    std::vector<lis::LisPatient> patients;
    if (patientsFile) {
        std::ifstream in(*patientsFile, std::ios::binary);
        if (!in) {
            std::cerr << "Не удалось прочитать файл пациентов " << *patientsFile << "\n";
            return kExitUsage;
        }
        std::stringstream text;
        text << in.rdbuf();
        std::string error;
        auto parsed = lis::parsePatientList(text.str(), &error);
        if (!parsed) {
            std::cerr << *patientsFile << ": " << error << "\n";
            return kExitUsage;
        }
        patients = std::move(*parsed);
    }

    const QString host = QString::fromStdString(address->first);
    QHostAddress listenAddress(host == QLatin1String("localhost") ? QStringLiteral("127.0.0.1") : host);
    if (listenAddress.isNull()) {
        std::cerr << "Неверный адрес " << addressText << ": ожидается IP-адрес или localhost\n";
        return kExitUsage;
    }
    QTcpServer server;
    if (!server.listen(listenAddress, static_cast<quint16>(std::stoi(address->second)))) {
        std::cerr << "Не удалось слушать " << addressText << ": " << listenErrorText(server) << "\n";
        return kExitUsage;
    }
    std::cout << "ЛИС (" << (hl7 ? "HL7, MLLP" : "ASTM, E1381") << ") слушает " << addressText << std::endl;

    lis::ListenerState state(std::move(patients), *rejectNext);
    device::io::QtTimerFactory timers;
    bool done = false;
    const auto onAccepted = [&] {
        if (*count > 0 && state.accepted() >= *count && !done) {
            done = true;
            // The last reply is on its way before the process ends.
            for (auto* socket : server.findChildren<QTcpSocket*>()) {
                socket->waitForBytesWritten(1000);
            }
            QCoreApplication::exit(kExitOk);
        }
    };
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            auto connection =
                std::make_shared<ListenConnection>(socket, hl7.has_value(), state, timers, onAccepted);
            QObject::connect(socket, &QTcpSocket::readyRead, socket,
                             [socket, connection] { connection->onBytes(socket->readAll()); });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, [socket] { socket->deleteLater(); });
        }
    });
    const InterruptHandler onInterrupt([] { QCoreApplication::exit(kExitOk); });
    return QCoreApplication::exec();
}

}  // namespace torvel::cli
