// The real serial port and TCP client against torvel-sim on a pseudo-terminal
// and on TCP loopback.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "../support/cli_process.h"
#include "../support/sim_process.h"
#include "../tools/cli_runner.h"
#include "device/commands.h"
#include "device/io/link_wiring.h"
#include "device/io/qt_serial_port.h"
#include "device/io/qt_tcp_client.h"
#include "device/io/qt_timers.h"
#include "device/packet.h"
#include "device/serial_link.h"
#include "device/wifi_link.h"
#include "fake_links.h"

namespace torvel::device {
namespace {

using torvel::testing::LogLine;
using torvel::testing::readSimLog;
using torvel::testing::SimProcess;
using torvel::testing::waitFor;

int freePort() {
    return torvel::testing::freeTcpPort();
}

const LogLine* find(const std::vector<LogLine>& log, const std::string& text) {
    for (const auto& l : log) {
        if (l.text == text) {
            return &l;
        }
    }
    return nullptr;
}

class EndToEnd : public ::testing::Test {
  protected:
    QString file(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    QTemporaryDir dir;
};

TEST_F(EndToEnd, SerialPortOverAPseudoTerminal) {
    const QString pty = file("analyser1");
    const QString logFile = file("sim.log");
    SimProcess sim({"--pty", pty.toStdString(), "--log", logFile.toStdString(), "--start-delay", "0"});
    ASSERT_TRUE(sim.ready());

    io::QtTimerFactory timers;
    testing::RecordingObserver ui;
    io::QtSerialPort port(pty);
    SerialLink link(1, port, timers, ui);
    io::attach(port, link);
    ASSERT_TRUE(link.open()) << port.lastError().toStdString();
    ASSERT_TRUE(waitFor([&] { return link.ready(); }, 10000));  // "LED=1" and "Heat=1" are out

    int valid = 0;
    for (int i = 0; i < 3; ++i) {
        link.WriteCommanda_AK(commands::kSend);
        ASSERT_TRUE(waitFor([&] { return link.Timer_Priem_Finish(); }, 2000));
        valid += link.Recive() && isValidMeasurementReply(link.InByte_Answer()) ? 1 : 0;
    }
    EXPECT_EQ(valid, 3);
    link.WriteCommanda_AK(commands::setR1(150));
    ASSERT_TRUE(waitFor([&] { return link.Timer_Priem_Finish(); }, 2000));
    EXPECT_TRUE(isAcknowledgement(link.InByte_Answer()));
    link.close();

    const auto log = readSimLog(logFile);
    const auto* led = find(log, "LED=1");
    const auto* heat = find(log, "Heat=1");
    ASSERT_NE(led, nullptr);
    ASSERT_NE(heat, nullptr);
    EXPECT_NEAR(static_cast<double>(heat->time - led->time), 1000.0, 250.0);
    for (const auto& l : log) {
        EXPECT_TRUE(l.crcValid) << l.text;
    }
}

TEST_F(EndToEnd, SilentAnalyserClosesPortOneAndAVanishedOneDoesNotHang) {
    const QString pty = file("analyser1");
    SimProcess sim({"--pty", pty.toStdString(), "--silent-after", "0"});
    ASSERT_TRUE(sim.ready());
    io::QtTimerFactory timers;
    testing::RecordingObserver ui;
    io::QtSerialPort port(pty);
    SerialLink link(1, port, timers, ui);
    io::attach(port, link);
    ASSERT_TRUE(link.open());
    for (int i = 0; i < 5 && link.isOpen(); ++i) {
        link.WriteCommanda_AK(commands::kSend);
        // The fifth empty reply closes the port, which clears the finished flag again.
        ASSERT_TRUE(waitFor([&] { return link.Timer_Priem_Finish() || !link.isOpen(); }, 2000)) << i;
        EXPECT_FALSE(link.Recive());
    }
    EXPECT_FALSE(link.isOpen());
    EXPECT_EQ(ui.errors.back(), "Не отвечает коагулометр!\r Проверьте подключение!");

    // The analyser disappears while the port is open: no hang, no crash; the port
    // is closed either when the device reports its loss or after five empty replies.
    ASSERT_TRUE(link.open());
    sim.stop();
    for (int i = 0; i < 10 && link.isOpen(); ++i) {
        link.WriteCommanda_AK(commands::kSend);
        waitFor([&] { return link.Timer_Priem_Finish() || !link.isOpen(); }, 2000);
        EXPECT_FALSE(link.Recive());
    }
    EXPECT_FALSE(link.isOpen());
    EXPECT_FALSE(link.open());  // the pseudo-terminal is gone
    EXPECT_EQ(ui.errors.back(), "Ошибка открытия порта: COM1!");
}

TEST_F(EndToEnd, WifiOverTcpLoopback) {
    const int tcp = freePort();
    const QString logFile = file("sim.log");
    SimProcess sim({"--tcp", "127.0.0.1:" + std::to_string(tcp), "--log", logFile.toStdString()});
    ASSERT_TRUE(sim.ready());
    io::QtTimerFactory timers;
    testing::RecordingObserver ui;
    io::QtTcpClient client;
    WifiLink link(client, timers, ui);
    io::attach(client, link);
    link.connect("127.0.0.1", std::to_string(tcp));
    ASSERT_TRUE(waitFor([&] { return link.isConnected(); }, 5000))
        << (ui.errors.empty() ? "" : ui.errors.back());
    ASSERT_TRUE(waitFor([&] { return link.ready(); }, 10000));
    int valid = 0;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(link.SendMessage(commands::kSend));
        ASSERT_TRUE(waitFor([&] { return link.Timer_Priem_Finish(); }, 2000));
        valid += link.Recive() && isValidMeasurementReply(link.InByte_Answer()) ? 1 : 0;
    }
    EXPECT_EQ(valid, 3);
    link.disconnect();
    ASSERT_TRUE(waitFor([&] { return !link.isConnected(); }, 2000));
    ASSERT_TRUE(waitFor([&] { return find(readSimLog(logFile), "Heat=0") != nullptr; }, 5000));

    const auto log = readSimLog(logFile);
    const auto* led = find(log, "LED=1");
    const auto* heat = find(log, "Heat=1");
    ASSERT_TRUE(led != nullptr && heat != nullptr);
    EXPECT_NEAR(static_cast<double>(heat->time - led->time), 100.0, 80.0);
    EXPECT_NE(find(log, "LED=0"), nullptr);
    EXPECT_NE(find(log, "Heat=0"), nullptr);

    // The analyser goes away: the link notices the closed connection.
    link.connect("127.0.0.1", std::to_string(tcp));
    ASSERT_TRUE(waitFor([&] { return link.isConnected(); }, 5000));
    sim.stop();
    EXPECT_TRUE(waitFor([&] { return !link.isConnected(); }, 5000));
    ui.errors.clear();
    link.connect("127.0.0.1", std::to_string(tcp));
    EXPECT_TRUE(waitFor([&] { return !ui.errors.empty(); }, 5000));
    EXPECT_EQ(ui.errors.back(), "Не удается соединиться с указанным сервером");
}

TEST_F(EndToEnd, ProbeCommandOnBothLinks) {
    using torvel::testing::cli;
    using torvel::testing::contains;
    const QString pty = file("analyser1");
    const int tcp = freePort();
    SimProcess sim(
        {"--pty", pty.toStdString(), "--tcp", "127.0.0.1:" + std::to_string(tcp), "--start-delay", "0"});
    ASSERT_TRUE(sim.ready());
    auto r = cli("probe --device " + pty.toStdString());
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(contains(r.output, "Сигнал: 500 о.е.")) << r.output;
    EXPECT_TRUE(contains(r.output, "Частота: 002900")) << r.output;
    r = cli("probe --tcp 127.0.0.1:" + std::to_string(tcp));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(contains(r.output, "R1: 200")) << r.output;
    sim.stop();
    r = cli("probe --device " + pty.toStdString());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(contains(r.output, "Ошибка открытия порта")) << r.output;
    r = cli("probe --tcp 127.0.0.1:" + std::to_string(tcp));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(contains(r.output, "Не удается соединиться")) << r.output;
}

// The analyser accepts and closes the connection, at once or amid the exchange:
// the probe and the set-up end at once with a message naming the closed Wi-Fi
// connection.
TEST_F(EndToEnd, ProbeAndSetupEndWhenTheAnalyserClosesTheConnection) {
    struct Case {
        const char* command;
        const char* frames;
    };
    for (const Case c : {Case{"probe", "0"}, Case{"probe", "3"}, Case{"setup", "6"}}) {
        SCOPED_TRACE(std::string(c.command) + " " + c.frames);
        const int tcp = freePort();
        SimProcess sim({"--tcp", "127.0.0.1:" + std::to_string(tcp), "--close-after", c.frames});
        ASSERT_TRUE(sim.ready());
        torvel::testing::CliProcess cli(
            {c.command, "--home", file("home").toStdString(), "--tcp", "127.0.0.1:" + std::to_string(tcp)});
        const auto code = cli.wait(60000);  // a hang guard: it ends within a few seconds
        ASSERT_TRUE(code.has_value()) << cli.output;
        EXPECT_EQ(*code, 1) << cli.output;
        EXPECT_TRUE(torvel::testing::contains(cli.output, "Соединение Wi-Fi с прибором закрыто!"))
            << cli.output;
    }
}

TEST_F(EndToEnd, ProbeReportsWhyThereWasNoPacket) {
    using torvel::testing::cli;
    using torvel::testing::contains;
    struct Case {
        const char* fault;
        const char* value;
        const char* says;
    };
    for (const auto& c :
         {Case{"--corrupt", "1", "контрольная сумма"}, Case{"--silent-after", "0", "Ответа нет"}}) {
        const QString pty = file("analyser-fault");
        SimProcess sim({"--pty", pty.toStdString(), c.fault, c.value});
        ASSERT_TRUE(sim.ready());
        const auto r = cli("probe --device " + pty.toStdString());
        EXPECT_EQ(r.exitCode, 1) << r.output;
        EXPECT_TRUE(contains(r.output, c.says)) << c.fault << "\n" << r.output;
    }
}

TEST_F(EndToEnd, AutomaticSetupFromTheCommandLine) {
    using torvel::testing::cliAnsweringEnter;
    using torvel::testing::contains;
    // The sweep passes 2920, whose frame has a shorter prefix that ends in a valid CRC.
    const QString pty = file("analyser-setup");
    const QString logFile = file("setup.log");
    // Started with the level in band and the resonance two steps away, so that the set-up is short.
    SimProcess sim({"--pty", pty.toStdString(), "--log", logFile.toStdString(), "--freq", "2919",
                    "--resonance", "2921", "--r1", "71"});
    ASSERT_TRUE(sim.ready());
    const auto r = cliAnsweringEnter("setup --device " + pty.toStdString());
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(contains(r.output, "Прибор готов!")) << r.output;
    const auto log = readSimLog(logFile);
    EXPECT_NE(find(log, "Freq=002920"), nullptr);
    EXPECT_EQ(find(log, "Freq=00292"), nullptr);
    EXPECT_NE(find(log, "SAVESET"), nullptr);

    // An analyser whose replies never check out: the set-up gives up and says so in its exit code.
    const QString badPty = file("analyser-corrupt");
    SimProcess bad({"--pty", badPty.toStdString(), "--corrupt", "1"});
    ASSERT_TRUE(bad.ready());
    const auto failed = cliAnsweringEnter("setup --device " + badPty.toStdString());
    EXPECT_NE(failed.exitCode, 0) << failed.output;
    EXPECT_TRUE(contains(failed.output, "От прибора нет ответа более 5 раз подряд!")) << failed.output;
}

}  // namespace
}  // namespace torvel::device
