// A laboratory information system in the test process, on a QTcpServer, made of lis's own
// receiving pieces: HL7 over MLLP (answering each message as its mode says) or ASTM over
// E1381. It counts what arrives and what it acknowledged, per message id, and never drops a
// repeat: the tests judge the sender by those counts.
#pragma once

#include <QHostAddress>
#include <QMap>
#include <QTcpServer>
#include <QTcpSocket>

#include <map>
#include <memory>
#include <string>

#include "device/io/qt_timers.h"
#include "lis/astm.h"
#include "lis/e1381.h"
#include "lis/hl7.h"
#include "lis/mllp.h"

namespace torvel::testing {

class FakeLis {
  public:
    enum class Protocol { Hl7, Astm };
    // What the HL7 side does with the next message: acknowledge it, reject it, say nothing,
    // answer garbage, or close the connection without a word.
    enum class Answer { Accept, Reject, Silent, Garbage, Drop };

    explicit FakeLis(Protocol protocol) : protocol_(protocol) {
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] { accept(); });
    }

    bool listen(quint16 port = 0) { return server_.listen(QHostAddress::LocalHost, port); }
    void close() {
        server_.close();
        connections_.clear();
    }
    [[nodiscard]] quint16 port() const { return server_.serverPort(); }

    // The answers to the next messages, in turn; Accept after the list is used up.
    void answerNext(std::initializer_list<Answer> answers) { script_.insert(script_.end(), answers); }
    std::string rejectText = "Неизвестный пациент";

    std::map<std::string, int> received;             // message id -> times it arrived whole
    std::map<std::string, int> acknowledged;         // message id -> times we answered AA (ASTM: arrived)
    std::map<std::string, std::string> lastMessage;  // message id -> the message (HL7) or its P record (ASTM)
    [[nodiscard]] int totalAcknowledged() const {
        int n = 0;
        for (const auto& [id, count] : acknowledged) {
            n += count;
        }
        return n;
    }

  private:
    struct Connection {
        std::unique_ptr<QTcpSocket> socket;
        lis::MllpReader reader;
        std::unique_ptr<lis::e1381::E1381Receiver> receiver;
    };

    Answer nextAnswer() {
        if (script_.empty()) {
            return Answer::Accept;
        }
        const Answer a = script_.front();
        script_.erase(script_.begin());
        return a;
    }

    void accept() {
        while (QTcpSocket* raw = server_.nextPendingConnection()) {
            auto c = std::make_shared<Connection>();
            c->socket.reset(raw);
            raw->setParent(nullptr);
            raw->setSocketOption(QAbstractSocket::LowDelayOption, 1);  // E1381's one-byte replies at once
            Connection* conn = c.get();
            if (protocol_ == Protocol::Astm) {
                conn->receiver = std::make_unique<lis::e1381::E1381Receiver>(
                    [conn](std::string_view b) {
                        conn->socket->write(b.data(), static_cast<qint64>(b.size()));
                    },
                    timers_, [this](std::vector<std::string> records) { astmMessage(records); });
            }
            QObject::connect(raw, &QTcpSocket::readyRead, raw, [this, conn] { readFrom(*conn); });
            connections_.push_back(std::move(c));
        }
    }

    void readFrom(Connection& c) {
        const QByteArray bytes = c.socket->readAll();
        const std::string_view view(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        if (c.receiver) {
            c.receiver->onReceive(view);
            return;
        }
        c.reader.feed(view);
        while (auto text = c.reader.next()) {
            const auto m = lis::parseHl7(*text);
            if (!m) {
                continue;
            }
            const std::string id = m->value(m->segments.front(), 10);
            ++received[id];
            lastMessage[id] = *text;
            const lis::DateTime now{{2024, 1, 1}, 0, 0, 0};
            switch (nextAnswer()) {
                case Answer::Accept:
                    ++acknowledged[id];
                    c.socket->write(QByteArray::fromStdString(
                        lis::mllpFrame(lis::encodeAck(*m, "AA", {}, now, "A" + id))));
                    break;
                case Answer::Reject:
                    c.socket->write(QByteArray::fromStdString(
                        lis::mllpFrame(lis::encodeAck(*m, "AE", rejectText, now, "A" + id))));
                    break;
                case Answer::Silent:
                    break;
                case Answer::Garbage:
                    c.socket->write(QByteArray::fromStdString(lis::mllpFrame("garbage")));
                    break;
                case Answer::Drop:
                    c.socket->abort();
                    return;
            }
        }
    }

    void astmMessage(const std::vector<std::string>& records) {
        if (records.empty()) {
            return;
        }
        const std::string id = lis::astm::parseRecord(records.front()).value(3);
        ++received[id];
        ++acknowledged[id];  // E1381 has no verdict: a message taken whole is accepted
        lastMessage[id] = records.size() > 1 ? records[1] : std::string();
    }

    Protocol protocol_;
    QTcpServer server_;
    device::io::QtTimerFactory timers_;
    std::vector<Answer> script_;
    std::vector<std::shared_ptr<Connection>> connections_;
};

}  // namespace torvel::testing
