#include "device/io/qt_tcp_client.h"

namespace torvel::device::io {

QtTcpClient::QtTcpClient() {
    QObject::connect(&socket_, &QTcpSocket::connected, [this] {
        connecting_ = false;
        if (connected_) {
            connected_();
        }
    });
    QObject::connect(&socket_, &QTcpSocket::errorOccurred, [this](QAbstractSocket::SocketError) {
        if (connecting_) {
            connecting_ = false;
            if (failed_) {
                failed_();
            }
        }
    });
    QObject::connect(&socket_, &QTcpSocket::disconnected, [this] {
        if (closed_) {
            closed_();
        }
    });
}

QtTcpClient::~QtTcpClient() {
    connected_ = nullptr;
    failed_ = nullptr;
    closed_ = nullptr;
    socket_.abort();
}

void QtTcpClient::setHandlers(std::function<void()> connected, std::function<void()> failed,
                              std::function<void()> closed) {
    connected_ = std::move(connected);
    failed_ = std::move(failed);
    closed_ = std::move(closed);
}

void QtTcpClient::connectToHost(const std::string& host, int port) {
    connecting_ = true;
    socket_.connectToHost(QString::fromStdString(host), static_cast<quint16>(port));
}

void QtTcpClient::abortConnect() {
    connecting_ = false;
    socket_.abort();
}

bool QtTcpClient::isConnected() const {
    return socket_.state() == QAbstractSocket::ConnectedState;
}

void QtTcpClient::disconnectFromHost() {
    socket_.disconnectFromHost();
    if (socket_.state() != QAbstractSocket::UnconnectedState) {
        socket_.abort();
    }
}

bool QtTcpClient::write(const Bytes& bytes) {
    if (!isConnected()) {
        return false;
    }
    const auto n =
        socket_.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    socket_.flush();
    return n == static_cast<qint64>(bytes.size());
}

Bytes QtTcpClient::readAll() {
    // Take what the system already holds without waiting for more.
    socket_.waitForReadyRead(0);
    const QByteArray data = socket_.readAll();
    return {data.begin(), data.end()};
}

}  // namespace torvel::device::io
