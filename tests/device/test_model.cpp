/*
 * Tests the frame splitter, which cuts a byte stream with no delimiters into frames by finding a
 * valid CRC or by waiting out a quiet time, and the analyser model that answers those frames in
 * the simulator. The frame helper turns a command text into what the splitter would deliver.
 * byteByByte feeds frames one byte per millisecond of simulated time and flushes at the end, so
 * each splitter test sees the hardest delivery. The model tests cover the study curve, the
 * acknowledged settings, the resonant sensor used during a set-up, and the injected faults.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/curve_file.h"
#include "device/analyser_model.h"
#include "device/commands.h"
#include "device/frame_splitter.h"
#include "device/packet.h"

namespace torvel::device {
namespace {

// A received frame of a command (its text in Windows-1251, as on the wire).
ReceivedFrame frame(std::string_view text) {
    // buildFrame appends the two CRC bytes; dropping them leaves only the text, which is what a
    // ReceivedFrame carries, with its CRC marked valid. For Send the six wire bytes become four.
    Bytes wire = buildFrame(text);
    wire.resize(wire.size() - 2);
    return {wire, true};
}

TEST(FrameSplitter, FindsFramesWithoutDelimiters) {
    FrameSplitter s;
    Bytes stream = buildFrame("LED=1");
    const Bytes send = buildFrame("Send");
    stream.insert(stream.end(), send.begin(), send.end());
    // Delivered in awkward pieces.
    auto a = s.push({stream.data(), 4}, Millis(0));
    // The first four bytes are only part of the seven-byte LED=1 frame, so nothing is complete
    // yet.
    EXPECT_TRUE(a.empty());
    auto b = s.push({stream.data() + 4, stream.size() - 4}, Millis(1));
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(b[0].text, toBytes("LED=1"));
    EXPECT_EQ(b[1].text, toBytes("Send"));
    EXPECT_TRUE(b[0].crcValid && b[1].crcValid);
}

TEST(FrameSplitter, GarbageIsGivenUpAfterTheQuietTime) {
    FrameSplitter s;
    Bytes bad = toBytes("Send");
    bad.push_back(0);
    bad.push_back(0);
    // Send followed by two zero bytes is held back while more bytes might follow; only the flush
    // after 500 ms of quiet gives it up, as a frame with a bad CRC.
    EXPECT_TRUE(s.push(bad, Millis(0)).empty());
    const auto late = s.flush(Millis(500));
    ASSERT_EQ(late.size(), 1u);
    EXPECT_FALSE(late[0].crcValid);
    // Then a good frame is found again.
    const auto good = s.push(buildFrame("Send"), Millis(600));
    ASSERT_EQ(good.size(), 1u);
    EXPECT_TRUE(good[0].crcValid);
}

// Delivers each frame byte by byte and collects what the splitter makes of them.
std::vector<ReceivedFrame> byteByByte(const std::vector<Bytes>& frames) {
    FrameSplitter s;
    std::vector<ReceivedFrame> out;
    Millis now{0};
    for (const auto& f : frames) {
        for (const std::uint8_t b : f) {
            for (auto& r : s.push({&b, 1}, now)) {
                out.push_back(std::move(r));
            }
            now += Millis(1);
        }
    }
    // Flushing at twice the quiet time after the last byte forces out anything still held, so
    // every byte reaches the caller.
    for (auto& r : s.flush(now + FrameSplitter::kQuietTime * 2)) {
        out.push_back(std::move(r));
    }
    return out;
}

TEST(FrameSplitter, AShorterPrefixWithAValidCrcIsNoFrame) {
    // The CRC of "Freq=002920" begins with the byte that makes "Freq=00292" + "0" look like a frame.
    const Bytes whole = buildFrame("Freq=002920");
    ASSERT_TRUE(hasValidCrc({whole.data(), whole.size() - 1}));
    // Fed a byte at a time, the splitter must not stop at the shorter prefix whose CRC already
    // fits, or the last byte would start the next frame.
    const auto frames = byteByByte({whole, buildFrame("Send")});
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].text, toBytes("Freq=002920"));
    EXPECT_EQ(frames[1].text, toBytes("Send"));
    EXPECT_TRUE(frames[0].crcValid && frames[1].crcValid);
}

TEST(FrameSplitter, EveryCommandTheProgramSendsComesOutWhole) {
    // Every fixed command, the four display texts, all 256 R1 values and each frequency from 2001
    // to 3999: 2269 texts in all.
    std::vector<std::string> texts = {"Send",    "LED=1", "LED=0",  "Heat=1", "Heat=0",
                                      "SAVESET", "RESET", "R2=250", "T=37,0", "T=41,5"};
    for (const auto lcd :
         {commands::kLcdStudy1, commands::kLcdStudy2, commands::kLcdIdle, commands::kLcdCalibration}) {
        texts.emplace_back(lcd);
    }
    for (int r1 = 0; r1 <= 255; ++r1) {
        texts.push_back(commands::setR1(r1));
    }
    for (int f = 2001; f < 4000; ++f) {
        texts.push_back(commands::setFrequency(f));
    }
    std::vector<Bytes> frames;
    for (const auto& t : texts) {
        frames.push_back(buildFrame(t));
        frames.push_back(buildFrame("Send"));  // each one followed at once by the next
    }
    const auto out = byteByByte(frames);
    // Each text and the Send after it must come out as separate frames, 4538 in all.
    ASSERT_EQ(out.size(), frames.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // The expected text is the wire frame less its two CRC bytes.
        const Bytes expected(frames[2 * i].begin(), frames[2 * i].end() - 2);
        EXPECT_EQ(out[2 * i].text, expected) << texts[i];
        EXPECT_TRUE(out[2 * i].crcValid) << texts[i];
    }
}

TEST(FrameSplitter, UnknownTextWithAValidCrcIsTakenWhenTheLineIsQuiet) {
    // The Wi-Fi test message of the settings page may be any text.
    const auto frames = byteByByte({toBytes("xx"), buildFrame("Hello"), buildFrame("Send")});
    // The leading xx is kept apart as a bad frame, and Hello, which is not a command the program
    // sends, still comes out as its own valid frame.
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].text, toBytes("xx"));
    EXPECT_FALSE(frames[0].crcValid);
    EXPECT_EQ(frames[1].text, toBytes("Hello"));
    EXPECT_TRUE(frames[1].crcValid);
    EXPECT_EQ(frames[2].text, toBytes("Send"));
}

TEST(AnalyserModel, NeedleUpThenTheCurve) {
    AnalyserConfig c;
    c.curve = {500, 600, 700};
    c.startDelay = Millis(5000);
    AnalyserModel m(c);
    auto replies = m.onFrame(frame("Send"), Millis(1000));
    ASSERT_EQ(replies.size(), 1u);
    ASSERT_EQ(replies[0].parts.size(), 1u);
    EXPECT_EQ(decodePacket(replies[0].parts[0])->value, 0);  // needle up
    EXPECT_EQ(m.valueAt(Millis(6000)), 500);
    EXPECT_EQ(m.valueAt(Millis(9000)), 550);   // half way to the next sample
    EXPECT_EQ(m.valueAt(Millis(60000)), 700);  // the last one holds
    // The needle-up reply is still a well-formed measurement packet.
    EXPECT_TRUE(isValidMeasurementReply(replies[0].parts[0]));
}

TEST(AnalyserModel, SettingCommandsAreAcknowledged) {
    AnalyserConfig c;
    c.sensorMode = true;
    AnalyserModel m(c);
    // Each setting gets exactly one acknowledgement and changes the model's state, which the
    // getters below read back.
    for (const char* cmd : {"R1=120", "Freq=002950", "SAVESET"}) {
        const auto r = m.onFrame(frame(cmd), Millis(0));
        ASSERT_EQ(r.size(), 1u) << cmd;
        EXPECT_TRUE(isAcknowledgement(r[0].parts[0])) << cmd;
    }
    EXPECT_EQ(m.r1(), 120);
    EXPECT_EQ(m.frequency(), 2950);
    EXPECT_TRUE(m.saved());
    // A display command such as LED=1 gets no reply at all.
    EXPECT_TRUE(m.onFrame(frame("LED=1"), Millis(0)).empty());
    EXPECT_TRUE(m.onFrame({toBytes("Send"), false}, Millis(0)).empty());  // bad CRC: no answer
}

TEST(AnalyserModel, SensorHasItsMinimumAtResonanceAndFallsWithR1) {
    SensorModel s;
    // At R1 100 the signal is lowest at resonance and larger 20 either side; it is larger at a
    // lower R1, and in water it is under a fifth of its value in air.
    EXPECT_LT(s.signal(100, s.resonance, false), s.signal(100, s.resonance - 20, false));
    EXPECT_LT(s.signal(100, s.resonance, false), s.signal(100, s.resonance + 20, false));
    EXPECT_GT(s.signal(50, 2000, false), s.signal(150, 2000, false));
    EXPECT_LT(s.signal(100, 2000, true), s.signal(100, 2000, false) / 5);
}

TEST(AnalyserModel, TheSensorAnswersWhileASetupRunsAndGoesIntoWaterWhenAsked) {
    AnalyserConfig c;
    c.curve = {500, 600};
    c.startDelay = Millis(0);
    c.waterWhenAsked = true;
    AnalyserModel m(c);
    // Returns the decoded value of the reply to a Send, or -1 if none came.
    const auto value = [&](Millis now) {
        const auto r = m.onFrame(frame("Send"), now);
        return r.empty() ? -1 : decodePacket(r[0].parts[0])->value;
    };
    // The expected values come from the same sensor model at the model's current R1 and frequency,
    // so the test does not depend on the model's formula.
    const auto air = [&] {
        return static_cast<int>(std::lround(c.sensor.signal(m.r1(), m.frequency(), false)));
    };
    const auto water = [&] {
        return static_cast<int>(std::lround(c.sensor.signal(m.r1(), m.frequency(), true)));
    };
    EXPECT_EQ(value(Millis(0)), 500);  // a study's curve
    (void)m.onFrame(frame(commands::kLcdCalibration), Millis(10));
    EXPECT_EQ(value(Millis(20)), air());
    (void)m.onFrame(frame("R1=150"), Millis(30));  // the level in air: still in air
    EXPECT_EQ(value(Millis(40)), air());
    (void)m.onFrame(frame("Freq=002950"), Millis(50));
    // A frequency setting alone does not put the sensor into water; the R1 setting after it does,
    // and SAVESET takes it out again.
    EXPECT_FALSE(m.water());
    (void)m.onFrame(frame("R1=151"), Millis(60));  // the level after the sweep: in water
    EXPECT_TRUE(m.water());
    EXPECT_EQ(value(Millis(70)), water());
    (void)m.onFrame(frame("SAVESET"), Millis(80));
    EXPECT_FALSE(m.water());
    // A study's display text: the curve from its beginning again.
    (void)m.onFrame(frame(commands::kLcdStudy2), Millis(60000));
    EXPECT_FALSE(m.sensorInUse());
    EXPECT_EQ(value(Millis(61000)), 500);
    // Analyser 2 shows no display text during a set-up: its first setting is the sign.
    (void)m.onFrame(frame("Freq=002940"), Millis(62000));
    EXPECT_TRUE(m.sensorInUse());
}

TEST(AnalyserModel, FaultsDropCorruptSplitDelayAndSilence) {
    AnalyserConfig c;
    c.faults.split = true;
    c.faults.delay = Millis(80);
    c.faults.silentAfter = 2;
    AnalyserModel m(c);
    // With split on, the single reply comes in two parts that together make one packet, after the
    // configured delay.
    const auto r = m.onFrame(frame("Send"), Millis(0));
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].parts.size(), 2u);
    EXPECT_EQ(r[0].parts[0].size() + r[0].parts[1].size(), kPacketSize);
    EXPECT_EQ(r[0].delay, Millis(80));
    // With silentAfter 2 the second Send is still answered and the third is not.
    EXPECT_EQ(m.onFrame(frame("Send"), Millis(0)).size(), 1u);
    EXPECT_TRUE(m.onFrame(frame("Send"), Millis(0)).empty());

    AnalyserConfig d;
    d.faults.corruptFraction = 1;
    AnalyserModel corrupt(d);
    EXPECT_FALSE(isValidMeasurementReply(corrupt.onFrame(frame("Send"), Millis(0))[0].parts[0]));
    // Cleared again so the second model only drops.
    d.faults.corruptFraction = 0;
    d.faults.dropFraction = 1;
    AnalyserModel dropping(d);
    EXPECT_TRUE(dropping.onFrame(frame("Send"), Millis(0)).empty());
}

TEST(AnalyserModel, BuiltInWorkedCurveIsTheExampleFile) {
    const auto file = readCurveFile(TORVEL_EXAMPLES "/worked-curve.txt");
    // The built-in curve must match the example file sample for sample.
    EXPECT_EQ(workedCurve(), file.curve.samples);
    EXPECT_EQ(noisyCurve(3).size(), 900u);
}

}  // namespace
}  // namespace torvel::device
