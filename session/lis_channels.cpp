#include "session/lis_channels.h"

#include <QTimer>

#include "device/io/log_categories.h"

namespace torvel::session {

namespace {

void lisChannelDispose(std::unique_ptr<QIODevice> device) {
    if (device) {
        QObject::disconnect(device.get(), nullptr, nullptr, nullptr);
        device.release()->deleteLater();  // it may be inside one of its own signals
    }
}

}  // namespace

LisTcpChannel::LisTcpChannel(QString host, quint16 port, lis::ChannelEvents& events)
    : host_(std::move(host)), port_(port), events_(events) {}

LisTcpChannel::~LisTcpChannel() {
    close();
}

void LisTcpChannel::open() {
    close();
    socket_ = std::make_unique<QTcpSocket>();
    QTcpSocket* s = socket_.get();
    QObject::connect(s, &QTcpSocket::connected, s, [this, s] {
        // E1381 talks in single bytes and short frames, each waiting for its answer: no delay.
        s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        events_.onOpened();
    });
    QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
        const QByteArray bytes = s->readAll();
        events_.onBytes(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    });
    // Queued: a failure found inside connectToHost itself still comes after open() returned.
    QObject::connect(
        s, &QTcpSocket::errorOccurred, s, [this, s](QAbstractSocket::SocketError) { lost(s->errorString()); },
        Qt::QueuedConnection);
    QObject::connect(s, &QTcpSocket::disconnected, s, [this] { lost({}); });
    qCDebug(lcLis) << "connecting to" << host_ << port_;
    s->connectToHost(host_, port_);
}

void LisTcpChannel::lost(const QString& error) {
    if (!socket_) {
        return;
    }
    qCInfo(lcLis) << "LIS connection closed" << error;
    lisChannelDispose(std::move(socket_));
    events_.onClosed(error.toStdString());
}

void LisTcpChannel::close() {
    if (socket_) {
        QObject::disconnect(socket_.get(), nullptr, nullptr, nullptr);  // no report of our own close
        // What was written last (an ASTM message's closing EOT) still goes out: into the system's
        // buffer now, which sends it before the connection's end.
        socket_->flush();
        socket_->abort();
    }
    lisChannelDispose(std::move(socket_));
}

void LisTcpChannel::write(std::string_view bytes) {
    if (isOpen()) {
        socket_->write(bytes.data(), static_cast<qint64>(bytes.size()));
    }
}

bool LisTcpChannel::isOpen() const {
    return socket_ && socket_->state() == QAbstractSocket::ConnectedState;
}

LisSerialChannel::LisSerialChannel(QString device, lis::ChannelEvents& events)
    : device_(std::move(device)), events_(events) {}

LisSerialChannel::~LisSerialChannel() {
    close();
}

void LisSerialChannel::open() {
    close();
    port_ = std::make_unique<QSerialPort>(device_);
    QSerialPort* p = port_.get();
    p->setBaudRate(QSerialPort::Baud9600);
    p->setDataBits(QSerialPort::Data8);
    p->setParity(QSerialPort::NoParity);
    p->setStopBits(QSerialPort::OneStop);
    p->setFlowControl(QSerialPort::NoFlowControl);
    QObject::connect(p, &QSerialPort::readyRead, p, [this, p] {
        const QByteArray bytes = p->readAll();
        events_.onBytes(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    });
    const bool opened = p->open(QIODevice::ReadWrite);
    const QString error = opened ? QString() : p->errorString();
    if (opened) {
        QObject::connect(
            p, &QSerialPort::errorOccurred, p,
            [this, p](QSerialPort::SerialPortError e) {
                if (e == QSerialPort::ResourceError && port_.get() == p) {
                    const QString text = p->errorString();
                    lisChannelDispose(std::move(port_));
                    events_.onClosed(text.toStdString());
                }
            },
            Qt::QueuedConnection);
    } else {
        lisChannelDispose(std::move(port_));
    }
    // The outcome comes after open() returned, as a TCP connection's does; a close() before
    // then takes it back.
    pending_ = std::make_unique<QObject>();
    QTimer::singleShot(0, pending_.get(), [this, opened, error] {
        pending_.release()->deleteLater();
        if (opened) {
            events_.onOpened();
        } else {
            events_.onClosed(error.toStdString());
        }
    });
}

void LisSerialChannel::close() {
    if (pending_) {
        pending_.release()->deleteLater();
    }
    if (port_) {
        QObject::disconnect(port_.get(), nullptr, nullptr, nullptr);
        port_->flush();
        port_->close();
    }
    lisChannelDispose(std::move(port_));
}

void LisSerialChannel::write(std::string_view bytes) {
    if (isOpen()) {
        port_->write(bytes.data(), static_cast<qint64>(bytes.size()));
    }
}

bool LisSerialChannel::isOpen() const {
    return port_ && port_->isOpen();
}

std::unique_ptr<lis::ByteChannel> makeLisChannel(const LisSettings& settings, lis::ChannelEvents& events) {
    if (settings.protocol == LisSettings::Protocol::Astm && !settings.serialDevice.empty()) {
        return std::make_unique<LisSerialChannel>(QString::fromStdString(settings.serialDevice), events);
    }
    return std::make_unique<LisTcpChannel>(QString::fromStdString(settings.host),
                                           static_cast<quint16>(settings.port), events);
}

}  // namespace torvel::session
