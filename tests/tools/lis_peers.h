// The two ends of a link to a laboratory system in the command line's tests: a child process
// that listens (our own `torvel-cli lis listen` or a script that is not ours) and the client
// side that sends it an HL7 message or an ASTM message.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "device/io/qt_timers.h"
#include "lis/e1381.h"
#include "lis/mllp.h"

namespace torvel::testing {

// The longest a test waits for a peer before it fails (a bound against a hang, not a timing).
inline constexpr int kPeerPatienceMs = 30000;

// A port nobody listens on right now.
inline quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// A listening child process; its standard output is collected as it comes.
class PeerProcess {
  public:
    PeerProcess(const QString& program, const QStringList& args) {
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        process_.start(program, args);
    }
    ~PeerProcess() {
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            if (!process_.waitForFinished(5000)) {
                process_.kill();
                process_.waitForFinished(5000);
            }
        }
    }
    // Waits until the output holds `text` (true) or the process ends without it (false).
    bool waitFor(const std::string& text) {
        const QDeadlineTimer deadline(kPeerPatienceMs);
        while (true) {
            output_ += process_.readAllStandardOutput().toStdString();
            if (output_.find(text) != std::string::npos) {
                return true;
            }
            if (process_.state() == QProcess::NotRunning || deadline.hasExpired()) {
                errors_ += process_.readAllStandardError().toStdString();
                return false;
            }
            process_.waitForReadyRead(100);
        }
    }
    // Waits for the process to end; its exit code, or nothing when it did not end.
    std::optional<int> waitForExit() {
        if (!process_.waitForFinished(kPeerPatienceMs)) {
            return std::nullopt;
        }
        output_ += process_.readAllStandardOutput().toStdString();
        errors_ += process_.readAllStandardError().toStdString();
        return process_.exitCode();
    }
    [[nodiscard]] const std::string& output() const { return output_; }
    [[nodiscard]] const std::string& errors() const { return errors_; }

  private:
    QProcess process_;
    std::string output_;
    std::string errors_;
};

// A script of tests/lis that is not ours, on the system's Python, writing JSON lines to `out`;
// `port` is where it listens (0 when it did not start).
inline std::unique_ptr<PeerProcess> startScriptPeer(const char* script, const std::filesystem::path& out,
                                                    QStringList extra, quint16& port) {
    QStringList args{QString::fromUtf8(TORVEL_LIS_SCRIPTS) + "/" + script, "--out",
                     QString::fromStdString(out.string())};
    args << extra;
    auto p = std::make_unique<PeerProcess>(QString::fromUtf8(TORVEL_PYTHON), args);
    EXPECT_TRUE(p->waitFor("\n")) << p->errors();
    const auto at = p->output().find("LISTENING ");
    port = at == std::string::npos ? 0 : static_cast<quint16>(std::stoi(p->output().substr(at + 10)));
    return p;
}

// The first JSON line a script wrote.
inline QJsonObject firstJsonLine(const std::filesystem::path& file) {
    QFile f(QString::fromStdString(file.string()));
    if (!f.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QJsonDocument::fromJson(f.readAll().split('\n').front()).object();
}

// A program folder of its own for each test, and our listener on a free port.
class CliLisTest : public ::testing::Test {
  protected:
    void SetUp() override {
        home_ = std::filesystem::temp_directory_path() /
                ("torvel-cli-lis-" + std::to_string(getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(home_);
        std::filesystem::create_directories(home_);
    }
    void TearDown() override { std::filesystem::remove_all(home_); }

    torvel::testing::Run run(const std::string& args) {
        return torvel::testing::cli(args + " --home " + home_.string());
    }

    // `torvel-cli lis listen` on a free port, ready for connections.
    std::unique_ptr<PeerProcess> listen(const char* protocol, QStringList extra, quint16& port) {
        port = torvel::testing::freePort();
        QStringList args{"lis", "listen", QString("--") + protocol, QStringLiteral("127.0.0.1:%1").arg(port)};
        args << extra << "--home" << QString::fromStdString(home_.string());
        auto p = std::make_unique<PeerProcess>(QString::fromUtf8(TORVEL_CLI), args);
        EXPECT_TRUE(p->waitFor("слушает")) << p->errors();
        return p;
    }

    std::filesystem::path home_;
};

// One HL7 message over MLLP on a new connection; the reply (without framing), empty when none came.
inline std::string hl7Exchange(quint16 port, const std::string& framedBytes) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(kPeerPatienceMs)) {
        return {};
    }
    socket.write(framedBytes.data(), static_cast<qint64>(framedBytes.size()));
    lis::MllpReader reader;
    const QDeadlineTimer deadline(kPeerPatienceMs);
    while (!deadline.hasExpired() && socket.waitForReadyRead(kPeerPatienceMs)) {
        reader.feed(socket.readAll().toStdString());
        if (auto reply = reader.next()) {
            return *reply;
        }
    }
    return {};
}

// The ASTM instrument side on TCP: sends one message with the E1381 sender and takes the
// messages the peer sends back with the receiver.
class AstmClient {
  public:
    explicit AstmClient(quint16 port) {
        socket_.connectToHost(QHostAddress::LocalHost, port);
        connected_ = socket_.waitForConnected(kPeerPatienceMs);
        const auto sink = [this](std::string_view b) {
            socket_.write(b.data(), static_cast<qint64>(b.size()));
        };
        receiver_ = std::make_unique<lis::e1381::E1381Receiver>(
            sink, timers_,
            [this](std::vector<std::string> records) { received_.push_back(std::move(records)); });
        sender_ = std::make_unique<lis::e1381::E1381Sender>(
            sink, timers_, [this](const auto& outcome) { outcome_ = outcome; });
        sender_->setReceiver(receiver_.get());
        QObject::connect(&socket_, &QTcpSocket::readyRead,
                         [this] { sender_->onReceive(socket_.readAll().toStdString()); });
    }
    [[nodiscard]] bool connected() const { return connected_; }

    // Sends the records; the sender's outcome (nothing when it never came).
    std::optional<lis::e1381::E1381Sender::Outcome> send(const std::vector<std::string>& records) {
        outcome_.reset();
        if (!sender_->send(records)) {
            return std::nullopt;
        }
        waitUntil([this] { return outcome_.has_value(); });
        return outcome_;
    }
    // Waits for the peer's next message.
    std::optional<std::vector<std::string>> nextMessage() {
        waitUntil([this] { return !received_.empty(); });
        if (received_.empty()) {
            return std::nullopt;
        }
        auto m = std::move(received_.front());
        received_.erase(received_.begin());
        return m;
    }

  private:
    template <typename Done>
    void waitUntil(Done done) {
        const QDeadlineTimer deadline(kPeerPatienceMs);
        while (!done() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        }
    }

    QTcpSocket socket_;
    bool connected_ = false;
    device::io::QtTimerFactory timers_;
    std::unique_ptr<lis::e1381::E1381Receiver> receiver_;
    std::unique_ptr<lis::e1381::E1381Sender> sender_;
    std::optional<lis::e1381::E1381Sender::Outcome> outcome_;
    std::vector<std::vector<std::string>> received_;
};

}  // namespace torvel::testing
