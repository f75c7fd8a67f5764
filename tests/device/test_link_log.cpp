// The log lines of the link machines: events at info, the frame trace at debug,
// through the sink their clock carries.
#include <gtest/gtest.h>

#include "device/commands.h"
#include "device/packet.h"
#include "device/serial_link.h"
#include "device/wifi_link.h"
#include "fake_links.h"
#include "tests/support/manual_clock.h"

namespace torvel::device {
namespace {

using testing::FakeSerialPort;
using testing::FakeTcpClient;
using testing::RecordingObserver;
using testing::RecordingSink;

TEST(LinkLog, HexBytes) {
    EXPECT_EQ(hexBytes(buildFrame("LED=1")), "4C 45 44 3D 31 B1 93");
    EXPECT_EQ(hexBytes(Bytes{}), "");
    EXPECT_EQ(hexBytes(Bytes{0x00, 0x0F, 0xF0, 0xFF}), "00 0F F0 FF");
}

TEST(LinkLog, SerialLinkLogsItsEventsAndTracesItsFrames) {
    struct Case {
        bool debug;
        std::vector<std::string> lines;
    };
    const std::string led = "port 3 sent: 4C 45 44 3D 31 B1 93";
    const std::string heat = "port 3 sent: 48 65 61 74 3D 31 CD 39";
    for (const auto& c :
         {Case{true,
               {"port 3 opened", led, heat, "port 3 ready", "port 3 received: 01 F4", "port 3 closing",
                "port 3 closed"}},
          Case{false, {"port 3 opened", "port 3 ready", "port 3 closing", "port 3 closed"}}}) {
        RecordingSink sink;
        sink.debug = c.debug;
        ManualClock clock;
        clock.setLogSink(sink);
        FakeSerialPort port(clock);
        RecordingObserver ui;
        SerialLink link(1, port, clock, ui);
        link.setPortNumber(3);
        ASSERT_TRUE(link.open());
        clock.advance(Millis(3000));
        link.onReceive(Bytes{0x01, 0xF4});
        link.close();
        EXPECT_EQ(sink.texts(LogCategory::Link), c.lines) << c.debug;
    }
}

TEST(LinkLog, SerialLinkThatCannotOpenOrLosesItsDeviceSaysSoAsAWarning) {
    RecordingSink sink;
    ManualClock clock;
    clock.setLogSink(sink);
    FakeSerialPort port(clock);
    RecordingObserver ui;
    SerialLink link(2, port, clock, ui);
    port.canOpen = false;
    EXPECT_FALSE(link.open());
    port.canOpen = true;
    ASSERT_TRUE(link.open());
    link.onPortLost();
    std::vector<std::string> warnings;
    for (const auto& l : sink.lines) {
        if (l.level == LogLevel::Warning) {
            warnings.push_back(l.text);
        }
    }
    EXPECT_EQ(warnings,
              (std::vector<std::string>{"port 2 could not be opened", "port 2 lost (the device went away)"}));
}

TEST(LinkLog, WifiLinkLogsConnectionAndTracesRequestAndReply) {
    RecordingSink sink;
    ManualClock clock;
    clock.setLogSink(sink);
    FakeTcpClient client(clock);
    RecordingObserver ui;
    WifiLink link(client, clock, ui);
    link.connect("127.0.0.1", "5000");
    client.connecting = false;
    client.connected = true;
    link.onConnected();
    clock.advance(Millis(2000));
    sink.lines.clear();
    ASSERT_TRUE(link.request(buildFrame(commands::kSend), [](const Bytes&) {}));
    client.inbox = Bytes{0x01, 0xF4};
    clock.advance(Millis(20));
    client.connected = false;
    link.onDisconnected();
    EXPECT_EQ(sink.texts(LogCategory::Link),
              (std::vector<std::string>{"wifi sent: 53 65 6E 64 2C F4", "wifi received: 01 F4",
                                        "wifi closed by the analyser", "wifi disconnected"}));
}

TEST(LinkLog, MachinesOfAClockWithoutASinkLogNothing) {
    ManualClock clock;
    EXPECT_FALSE(clock.logSink().enabled(LogCategory::Link, LogLevel::Warning));
    FakeSerialPort port(clock);
    RecordingObserver ui;
    SerialLink link(1, port, clock, ui);
    ASSERT_TRUE(link.open());  // writes to nowhere, and nothing fails
    clock.advance(Millis(3000));
    EXPECT_EQ(port.written.size(), 2U);
}

}  // namespace
}  // namespace torvel::device
