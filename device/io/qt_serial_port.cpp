#include "device/io/qt_serial_port.h"

#include <QFileInfo>

namespace torvel::device::io {

namespace {

// A pseudo-terminal has no modem-control lines: raising DTR and RTS fails there
// and must not fail the open; on a real port it must.
bool isPseudoTerminal(const QString& path) {
    const QString target = QFileInfo(path).canonicalFilePath();
    return target.startsWith(QStringLiteral("/dev/pts/")) || target == QStringLiteral("/dev/ptmx");
}

// The device and the reason, in the user's words, with the system's own text.
QString openFailure(const QString& path, QSerialPort::SerialPortError error, const QString& system) {
    QString why;
    switch (error) {
        case QSerialPort::DeviceNotFoundError:
            why = QStringLiteral("устройство не найдено (анализатор не подключён или выбран не тот порт)");
            break;
        case QSerialPort::PermissionError:
            why = QStringLiteral(
                "нет доступа: порт занят другой программой или у пользователя нет прав "
                "(группа dialout)");
            break;
        case QSerialPort::OpenError:
            why = QStringLiteral("порт уже открыт");
            break;
        default:
            why = QStringLiteral("порт не открывается");
            break;
    }
    return QStringLiteral("Не удалось открыть %1: %2 (%3)").arg(path, why, system);
}

}  // namespace

QtSerialPort::QtSerialPort(QString devicePath) : path_(std::move(devicePath)) {
    poll_.setInterval(kPollMs);
    QObject::connect(&poll_, &QTimer::timeout, [this] { poll(); });
    QObject::connect(&port_, &QSerialPort::errorOccurred, [this](QSerialPort::SerialPortError e) {
        if (e == QSerialPort::ResourceError && port_.isOpen()) {
            error_ = port_.errorString();
            // Leave the signal handler before closing the port under it.
            QTimer::singleShot(0, [this] {
                if (port_.isOpen() && lost_) {
                    lost_();
                }
                close();
            });
        }
    });
}

QtSerialPort::~QtSerialPort() {
    close();
}

bool QtSerialPort::open() {
    error_.clear();
    port_.setPortName(path_);
    port_.setBaudRate(QSerialPort::Baud115200);
    port_.setDataBits(QSerialPort::Data8);
    port_.setParity(QSerialPort::NoParity);
    port_.setStopBits(QSerialPort::OneStop);
    port_.setFlowControl(QSerialPort::NoFlowControl);
    port_.setReadBufferSize(0);
    if (!port_.open(QIODevice::ReadWrite)) {
        error_ = openFailure(path_, port_.error(), port_.errorString());
        return false;
    }
    const bool lines = port_.setDataTerminalReady(true) && port_.setRequestToSend(true);
    if (!lines && !isPseudoTerminal(path_)) {
        error_ = port_.errorString();
        port_.close();
        return false;
    }
    port_.clearError();
    port_.clear();
    poll_.start();
    return true;
}

void QtSerialPort::close() {
    poll_.stop();
    if (port_.isOpen()) {
        port_.close();
    }
}

void QtSerialPort::write(const Bytes& bytes) {
    if (port_.isOpen()) {
        port_.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
        port_.flush();
    }
}

void QtSerialPort::poll() {
    if (!port_.isOpen()) {
        return;
    }
    // Qt reads the device from its own notifier; take what has come since the last poll.
    port_.waitForReadyRead(0);
    if (port_.bytesAvailable() <= 0) {
        return;
    }
    const QByteArray data = port_.readAll();
    if (receiver_) {
        receiver_(
            {reinterpret_cast<const std::uint8_t*>(data.constData()), static_cast<std::size_t>(data.size())});
    }
}

}  // namespace torvel::device::io
