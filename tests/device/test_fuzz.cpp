// Random and cut byte strings through every parser and receiving state machine:
// no crash, no read outside a buffer (the sanitizer build checks that).
#include <gtest/gtest.h>

#include <random>

#include "device/analyser_model.h"
#include "device/frame_splitter.h"
#include "device/packet.h"
#include "device/serial_link.h"
#include "device/wifi_link.h"
#include "fake_links.h"
#include "tests/support/manual_clock.h"

namespace torvel::device {
namespace {

Bytes randomBytes(std::mt19937& rng, std::size_t maxLen) {
    Bytes b(rng() % (maxLen + 1));
    for (auto& x : b) {
        x = static_cast<std::uint8_t>(rng());
    }
    return b;
}

TEST(Fuzz, ParsersAndMachinesTakeAnyBytes) {
    std::mt19937 rng(2024);
    ManualClock clock;
    testing::FakeSerialPort port(clock);
    testing::FakeTcpClient client(clock);
    testing::RecordingObserver ui;
    SerialLink serial(1, port, clock, ui);
    WifiLink wifi(client, clock, ui);
    ASSERT_TRUE(serial.open());
    wifi.connect("127.0.0.1", "1");
    client.connected = true;
    wifi.onConnected();
    FrameSplitter splitter;
    AnalyserConfig config;
    config.faults.split = true;
    AnalyserModel model(config);

    const Bytes valid = encodePacket(600, "37,00", 2900, 200, 100);
    for (int i = 0; i < 20000; ++i) {
        Bytes b = i % 3 == 0
                      ? Bytes(valid.begin(), valid.begin() + static_cast<long>(rng() % (valid.size() + 1)))
                      : randomBytes(rng, i % 7 == 0 ? 3000 : 40);
        (void)isValidMeasurementReply(b);
        (void)isValidSetupReply(b);
        (void)isAcknowledgement(b);
        (void)decodePacket(b);
        (void)hasValidCrc(b);
        serial.onReceive(b);
        if (i % 5 == 0) {
            serial.WriteCommanda_AK("Send");
        }
        client.inbox = b;
        if (i % 5 == 1) {
            (void)wifi.SendMessage("Send");
        }
        for (const auto& f : splitter.push(b, clock.now())) {
            (void)model.onFrame(f, clock.now());
        }
        (void)model.onFrame({b, true}, clock.now());
        clock.advance(Millis(rng() % 200));
        if (!serial.isOpen()) {
            ASSERT_TRUE(serial.open());
        }
    }
    SUCCEED();
}

}  // namespace
}  // namespace torvel::device
