#include <gtest/gtest.h>

#include "device/command_router.h"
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

std::vector<std::pair<long, Bytes>> timeline(const std::vector<testing::Written>& w) {
    std::vector<std::pair<long, Bytes>> out;
    for (const auto& x : w) {
        out.emplace_back(x.time.count(), x.bytes);
    }
    return out;
}

struct SerialRig {
    explicit SerialRig(int analyser) : port(clock), link(analyser, port, clock, ui) {
        link.setPortNumber(analyser + 2);
    }
    ManualClock clock;
    FakeSerialPort port;
    RecordingObserver ui;
    SerialLink link;
};

TEST(SerialLink, OpenSequencesOfBothPorts) {
    struct Case {
        int analyser;
        long led;
        long heat;
        std::vector<std::string> status;
    };
    for (const auto& c : {Case{1, 1000, 2000, {"Соединен с портом: COM3"}}, Case{2, 0, 1000, {}}}) {
        SerialRig r(c.analyser);
        ASSERT_TRUE(r.link.open());
        r.clock.advance(Millis(5000));
        EXPECT_EQ(timeline(r.port.written),
                  (std::vector<std::pair<long, Bytes>>{{c.led, buildFrame("LED=1")},
                                                       {c.heat, buildFrame("Heat=1")}}))
            << c.analyser;
        EXPECT_EQ(r.ui.status, c.status);
        EXPECT_EQ(r.ui.changes, 1);
    }
}

TEST(SerialLink, FailedOpenNamesItsOwnPort) {
    SerialRig r(2);
    r.port.canOpen = false;
    EXPECT_FALSE(r.link.open());
    EXPECT_EQ(r.ui.errors, std::vector<std::string>{"Ошибка открытия порта: COM4!"});
    EXPECT_FALSE(r.link.isOpen());
    r.clock.advance(Millis(3000));
    EXPECT_TRUE(r.port.written.empty());
}

TEST(SerialLink, ClosingPort1SendsNothingPort2SendsLedOff) {
    SerialRig one(1);
    bool hooked = false;
    one.link.onClose([&] { hooked = true; });
    ASSERT_TRUE(one.link.open());
    one.clock.advance(Millis(500));  // before "LED=1"
    one.link.close();
    one.clock.advance(Millis(5000));
    EXPECT_TRUE(one.port.written.empty());
    EXPECT_TRUE(hooked);
    EXPECT_FALSE(one.link.isOpen());
    EXPECT_EQ(one.ui.status.back(), "Отключен порт: COM3");

    SerialRig two(2);
    ASSERT_TRUE(two.link.open());
    two.clock.advance(Millis(2000));
    two.port.written.clear();
    two.link.close();
    EXPECT_TRUE(two.link.isOpen());  // "LED=0" first, the port closes 100 ms later
    EXPECT_EQ(two.port.written.size(), 1u);
    EXPECT_EQ(two.port.written[0].bytes, buildFrame("LED=0"));
    two.clock.advance(Millis(100));
    EXPECT_FALSE(two.link.isOpen());
    EXPECT_EQ(two.ui.status.back(), "Отключен порт: COM4");
}

TEST(SerialLink, ReplyCheckJudgesTheLastDeliveryOnly) {
    SerialRig r(1);
    ASSERT_TRUE(r.link.open());
    const Bytes packet = encodePacket(731, "37,00", 2900, 200, 100);

    r.link.WriteCommanda_AK("Send");
    EXPECT_FALSE(r.link.Timer_Priem_Finish());
    r.link.onReceive(packet);
    r.clock.advance(Millis(120));
    EXPECT_TRUE(r.link.Timer_Priem_Finish());
    EXPECT_TRUE(r.link.Recive());
    EXPECT_EQ(r.link.InByte_Answer(), packet);

    // A packet split over two receive events: only the last part remains.
    r.link.WriteCommanda_AK("Send");
    r.link.onReceive({packet.data(), 20});
    r.link.onReceive({packet.data() + 20, 3});
    EXPECT_EQ(r.link.ReadString().size(), 3u);
    r.clock.advance(Millis(120));
    EXPECT_TRUE(r.link.Timer_Priem_Finish());
    EXPECT_FALSE(r.link.Recive());

    // A very long delivery keeps its first 1001 bytes.
    r.link.onReceive(Bytes(5000, 0x55));
    EXPECT_EQ(r.link.ReadString().size(), SerialLink::kMaxDelivery);
}

TEST(SerialLink, EmptyRepliesFinishUnansweredAndFiveCloseThePort) {
    SerialRig r(1);
    bool gaveUp = false;
    r.link.onNoAnswer([&] { gaveUp = true; });
    ASSERT_TRUE(r.link.open());
    for (int i = 1; i <= 4; ++i) {
        r.link.WriteCommanda_AK("Send");
        r.clock.advance(Millis(120));
        EXPECT_TRUE(r.link.Timer_Priem_Finish());
        EXPECT_FALSE(r.link.Recive());
        EXPECT_EQ(r.link.NomOchibok_Test_1(), i);
    }
    // A reply in between starts the count afresh.
    r.link.WriteCommanda_AK("Send");
    r.link.onReceive(acknowledgement());
    r.clock.advance(Millis(120));
    EXPECT_EQ(r.link.NomOchibok_Test_1(), 0);
    for (int i = 0; i < 5; ++i) {
        r.link.WriteCommanda_AK("Send");
        r.clock.advance(Millis(120));
    }
    EXPECT_TRUE(gaveUp);
    EXPECT_FALSE(r.link.isOpen());
    EXPECT_EQ(r.ui.errors, std::vector<std::string>{"Не отвечает коагулометр!\r Проверьте подключение!"});

    // Port 2 finishes empty exchanges but never gives up on its own.
    SerialRig two(2);
    ASSERT_TRUE(two.link.open());
    for (int i = 0; i < 8; ++i) {
        two.link.WriteCommanda_AK("Send");
        two.clock.advance(Millis(120));
        EXPECT_TRUE(two.link.Timer_Priem_Finish());
    }
    EXPECT_TRUE(two.link.isOpen());
}

TEST(SerialLink, SettleDelay) {
    SerialRig r(1);
    r.link.startSettleDelay(Millis(500));
    r.clock.advance(Millis(499));
    EXPECT_FALSE(r.link.Timer_Wait_Finish());
    r.clock.advance(Millis(1));
    EXPECT_TRUE(r.link.Timer_Wait_Finish());
}

struct WifiRig {
    WifiRig() : client(clock), link(client, clock, ui) {}
    void connect() {
        link.connect("127.0.0.1", "10001");
        client.connected = true;
        link.onConnected();
    }
    // `bytes` reach the client `after` from now.
    void arrive(Millis after, Bytes bytes) {
        auto t = clock.create(
            [this, b = std::move(bytes)] { client.inbox.insert(client.inbox.end(), b.begin(), b.end()); },
            false);
        t->start(after);
        arrivals.push_back(std::move(t));
    }
    // Connected, through the open sequence, with no reply awaited.
    void connectAndSettle() {
        connect();
        clock.advance(Millis(2000));
        client.written.clear();
    }
    // A study request whose replies are recorded with their time.
    bool request() {
        return link.request(buildFrame("Send"),
                            [this](const Bytes& reply) { replies.emplace_back(clock.now().count(), reply); });
    }
    ManualClock clock;
    FakeTcpClient client;
    RecordingObserver ui;
    WifiLink link;
    std::vector<std::unique_ptr<Timer>> arrivals;
    std::vector<std::pair<long, Bytes>> replies;
};

Bytes packetOf(std::uint16_t value) {
    return encodePacket(value, "37,00", 2900, 100, 100);
}

TEST(WifiLink, EmptyFieldsAreRefusedBeforeConnecting) {
    WifiRig r;
    r.link.connect("", "10001");
    r.link.connect("127.0.0.1", "");
    EXPECT_EQ(r.ui.infos, (std::vector<std::string>{"Не введен адрес сервера!", "Не введен порт сервера!"}));
    EXPECT_FALSE(r.client.connecting);
    r.link.connect("127.0.0.1", "abc");
    EXPECT_EQ(r.ui.errors, std::vector<std::string>{"Не удается соединиться с указанным сервером"});
}

TEST(WifiLink, ConnectAndDisconnectSequences) {
    WifiRig r;
    r.connect();
    EXPECT_EQ(r.client.host, "127.0.0.1");
    EXPECT_EQ(r.client.port, 10001);
    EXPECT_EQ(r.ui.status, std::vector<std::string>{"Соединен по Wi-Fi"});
    r.clock.advance(Millis(2000));
    EXPECT_EQ(timeline(r.client.written), (std::vector<std::pair<long, Bytes>>{
                                              {1000, buildFrame("LED=1")}, {1100, buildFrame("Heat=1")}}));

    r.client.written.clear();
    r.link.disconnect();
    r.clock.advance(Millis(1000));
    EXPECT_EQ(timeline(r.client.written), (std::vector<std::pair<long, Bytes>>{
                                              {2000, buildFrame("LED=0")}, {2100, buildFrame("Heat=0")}}));
    EXPECT_FALSE(r.client.connected);
    EXPECT_FALSE(r.link.isConnected());
    EXPECT_EQ(r.ui.status.back(), "Нет Соединения");
}

TEST(WifiLink, ConnectTimesOutAfterSixtySeconds) {
    WifiRig r;
    r.link.connect("127.0.0.1", "10001");
    r.clock.advance(Millis(59999));
    EXPECT_TRUE(r.ui.errors.empty());
    r.clock.advance(Millis(1));
    EXPECT_EQ(r.ui.errors, std::vector<std::string>{"Не удается соединиться с указанным сервером"});
    EXPECT_FALSE(r.client.connecting);
    r.link.onConnected();  // a late success changes nothing
    EXPECT_FALSE(r.link.isConnected());
}

TEST(WifiLink, ReplyAfterTheCheckIsUnansweredAndDiscardedLater) {
    WifiRig r;
    r.connect();
    r.clock.advance(Millis(2000));
    ASSERT_TRUE(r.link.SendMessage("R1=100"));
    r.clock.advance(Millis(50));
    EXPECT_TRUE(r.link.Timer_Priem_Finish());
    EXPECT_FALSE(r.link.Recive());       // nothing had arrived at 50 ms
    r.client.inbox = acknowledgement();  // arrives at 80 ms
    r.clock.advance(Millis(30));
    ASSERT_TRUE(r.link.SendMessage("Send"));
    const Bytes packet = encodePacket(500, "37,00", 2900, 100, 100);
    r.client.inbox.insert(r.client.inbox.end(), packet.begin(), packet.end());
    r.clock.advance(Millis(50));
    EXPECT_TRUE(r.link.Timer_Priem_Finish());
    EXPECT_FALSE(r.link.Recive());  // the late "OK" spoils this reply and is gone with it
    EXPECT_TRUE(r.client.inbox.empty());
}

// However late within the time-out, and in however many parts, the reply is
// taken once it is all there, and the request goes out once.
TEST(WifiLink, RequestTakesItsReplyWheneverItArrivesWithinTheTimeOut) {
    struct Case {
        long latency;
        long secondPartAfter;  // -1: in one piece
    };
    for (const Case c : {Case{5, -1}, Case{60, -1}, Case{150, -1}, Case{500, -1}, Case{900, -1},
                         Case{150, 60}, Case{500, 300}}) {
        SCOPED_TRACE(::testing::Message() << c.latency << " ms, split " << c.secondPartAfter);
        WifiRig r;
        r.connectAndSettle();
        const long sent = r.clock.now().count();
        ASSERT_TRUE(r.request());
        const Bytes packet = packetOf(777);
        if (c.secondPartAfter < 0) {
            r.arrive(Millis(c.latency), packet);
        } else {
            r.arrive(Millis(c.latency), Bytes(packet.begin(), packet.begin() + 10));
            r.arrive(Millis(c.latency + c.secondPartAfter), Bytes(packet.begin() + 10, packet.end()));
        }
        const long complete = c.latency + std::max(c.secondPartAfter, 0L);
        r.clock.advance(Millis(complete - 1));
        EXPECT_TRUE(r.replies.empty());
        EXPECT_TRUE(r.link.lineBusy());
        r.clock.advance(Millis(3000));
        ASSERT_EQ(r.replies.size(), 1u);
        EXPECT_EQ(r.replies[0].second, packet);
        EXPECT_LE(r.replies[0].first - sent, complete + WifiLink::kReplyPoll.count());
        EXPECT_FALSE(r.link.lineBusy());
        EXPECT_EQ(r.client.written.size(), 1u);
    }
}

// A reply later than the time-out is discarded as its request's, never taken for
// the next request's; a reply that never comes frees the line after the wait for
// late replies. The next request then gets its own reply.
TEST(WifiLink, LateOrMissingReplyIsNeverTakenForTheNextRequests) {
    const long timeout = WifiLink::kReplyTimeout.count();
    const long wait = WifiLink::kLateReplyWait.count();
    for (const long late : {timeout + 200, timeout + wait - 10, -1L}) {
        SCOPED_TRACE(late);
        WifiRig r;
        r.connectAndSettle();
        const long t0 = r.clock.now().count();
        ASSERT_TRUE(r.request());
        if (late > 0) {
            r.arrive(Millis(late), packetOf(111));
        }
        r.clock.advance(Millis(timeout));
        ASSERT_EQ(r.replies.size(), 1u);  // unanswered: an empty reply at the time-out
        EXPECT_TRUE(r.replies[0].second.empty());
        // Until the late reply is in (or the wait is over) the next request waits.
        const long freed = late > 0 ? late : timeout + wait;
        r.clock.advance(Millis(freed - timeout - 1));
        EXPECT_TRUE(r.link.lineBusy());
        EXPECT_FALSE(r.request());
        r.clock.advance(Millis(WifiLink::kReplyPoll.count() + 1));
        EXPECT_FALSE(r.link.lineBusy());
        EXPECT_EQ(r.replies.size(), 1u);  // the late reply was nobody's
        ASSERT_TRUE(r.request());
        r.arrive(Millis(150), packetOf(222));
        r.clock.advance(Millis(200));
        ASSERT_EQ(r.replies.size(), 2u);
        EXPECT_EQ(r.replies[1].second, packetOf(222));
        EXPECT_EQ(r.client.written.size(), 2u);
        EXPECT_GE(r.clock.now().count() - t0, freed);
    }
}

// The packet a one-shot "Send" asks for (the study's first) is discarded when it
// comes, however late: no request is taken in by it.
TEST(WifiLink, PacketOfAOneShotSendIsNobodysReply) {
    for (const long latency : {20L, 500L}) {
        SCOPED_TRACE(latency);
        WifiRig r;
        FakeSerialPort closedPort(r.clock);
        SerialLink port1(1, closedPort, r.clock, r.ui);
        r.connectAndSettle();
        ASSERT_EQ(routeCommand("Send", port1, r.link, r.ui), RouteResult::SentToWifi);
        r.arrive(Millis(latency), packetOf(111));
        r.clock.advance(Millis(latency - 1));
        EXPECT_FALSE(r.request());  // the line waits for that packet
        r.clock.advance(WifiLink::kDrain);
        ASSERT_TRUE(r.request());
        r.arrive(Millis(150), packetOf(222));
        r.clock.advance(Millis(200));
        ASSERT_EQ(r.replies.size(), 1u);
        EXPECT_EQ(r.replies[0].second, packetOf(222));
    }
}

// The analyser closing the connection drops the awaited reply and tells the
// listeners; this side's own disconnect and the close at program end do not.
TEST(WifiLink, PeerCloseDropsTheRequestAndIsReported) {
    WifiRig r;
    int lost = 0;
    r.link.onLost([&] { ++lost; });
    r.connectAndSettle();
    ASSERT_TRUE(r.request());
    r.client.connected = false;
    r.link.onDisconnected();
    EXPECT_EQ(lost, 1);
    EXPECT_FALSE(r.link.isConnected());
    EXPECT_FALSE(r.link.lineBusy());
    r.clock.advance(Millis(5000));
    EXPECT_TRUE(r.replies.empty());

    r.client.written.clear();
    r.connect();  // closed while the open sequence runs: "LED=1" never goes out
    r.clock.advance(Millis(500));
    r.client.connected = false;
    r.link.onDisconnected();
    EXPECT_EQ(lost, 2);
    r.clock.advance(Millis(2000));
    EXPECT_TRUE(r.client.written.empty());

    r.connectAndSettle();
    r.link.disconnect();
    r.clock.advance(Millis(1000));
    r.link.onDisconnected();
    r.connectAndSettle();
    r.link.closeNow();
    r.link.onDisconnected();
    EXPECT_EQ(lost, 2);
}

TEST(WifiLink, FailedSendStopsTheSetup) {
    WifiRig r;
    r.connect();
    bool stopped = false;
    r.link.onSendFailed([&] { stopped = true; });
    r.client.failWrites = true;
    EXPECT_FALSE(r.link.SendMessage("Send"));
    EXPECT_TRUE(stopped);
    EXPECT_EQ(r.ui.errors, std::vector<std::string>{"Не получилось отправить сообщение прибору!"});
}

TEST(CommandRouting, PortWifiBothOrNone) {
    ManualClock clock;
    FakeSerialPort port(clock);
    FakeTcpClient client(clock);
    RecordingObserver ui;
    SerialLink port1(1, port, clock, ui);
    WifiLink wifi(client, clock, ui);

    EXPECT_EQ(routeCommand("SAVESET", port1, wifi, ui), RouteResult::NotConnected);
    EXPECT_EQ(ui.errors, std::vector<std::string>{"    прибор    \r\nне подключен"});

    ASSERT_TRUE(port1.open());
    port.written.clear();
    EXPECT_EQ(routeCommand("SAVESET", port1, wifi, ui), RouteResult::SentToPort);
    EXPECT_EQ(port.written.back().bytes, buildFrame("SAVESET"));

    wifi.connect("127.0.0.1", "10001");
    client.connected = true;
    wifi.onConnected();
    port.written.clear();
    EXPECT_EQ(routeCommand("SAVESET", port1, wifi, ui), RouteResult::BothUpNothingSent);
    EXPECT_TRUE(port.written.empty());
    EXPECT_TRUE(client.written.empty());

    port1.close();
    client.inbox = {1, 2, 3};
    EXPECT_EQ(routeCommand("RESET", port1, wifi, ui), RouteResult::SentToWifi);
    EXPECT_EQ(client.written.back().bytes, buildFrame("RESET"));
    clock.advance(Millis(50));
    EXPECT_TRUE(client.inbox.empty());  // drained
    EXPECT_EQ(ui.errors.size(), 1u);
}

}  // namespace
}  // namespace torvel::device
