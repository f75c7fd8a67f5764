/*
 * Tests the set-up machine that tunes an analyser's level (R1) and frequency through a serial
 * link, together with the manual guidance and the glycerol verdict. ScriptedSetup wires a manual
 * clock, a scripted port, the link, the exchange, a recording view and the machine. Nothing runs
 * except when a test advances the clock, usually in 10 ms steps, and replies from the port go back
 * into the link through its receiver. The scripted port answers Send with queued readings and
 * answers settings with an acknowledgement; one test swaps it for the simulated analyser model and
 * runs the whole automatic set-up.
 */
#include <gtest/gtest.h>

#include <deque>
#include <optional>

#include "core/cp1251.h"
#include "device/analyser_model.h"
#include "device/device_test.h"
#include "device/frame_splitter.h"
#include "device/setup_machine.h"
#include "device/setup_texts.h"
#include "fake_links.h"
#include "tests/support/manual_clock.h"
#include "tests/support/simulated_links.h"

namespace torvel::device {
namespace {

// Keeps the last value passed to each view call so tests can read what the machine showed; the two
// field getters return whatever the test stored, which is how the manual branch is fed.
class RecordingSetupView final : public SetupView {
  public:
    void showReading(const MeasurementPacket&) override {}
    void showReference(int, int) override {}
    void addTestPoint(double minutes, int) override { lastMinutes = minutes; }
    void setMeter(int meter, int position, MeterColour colour, bool green) override {
        // The meter index must be 0 to 2, the size of the three arrays.
        meters[static_cast<std::size_t>(meter)] = position;
        colours[static_cast<std::size_t>(meter)] = colour;
        labelsGreen[static_cast<std::size_t>(meter)] = green;
    }
    void setGuidance(std::string_view text, bool visible) override {
        guidance = text;
        guidanceVisible = visible;
    }
    void setFrequencyField(std::string_view text) override { frequencyText = text; }
    void setLevelField(int value) override { level = value; }
    void showMessage(std::string_view text) override { messages.emplace_back(text); }
    void showFinished(std::string_view label) override { finished = label; }
    void askForWater(std::string_view text) override {
        prompts.emplace_back(text);
        // Lets a test answer the water prompt from inside the call, as a user would.
        if (onWater) {
            onWater();
        }
    }
    void setupEnded(bool stored) override { ended = stored; }
    [[nodiscard]] int levelField() const override { return level; }
    [[nodiscard]] int frequencyField() const override { return frequency; }

    // Stays empty until setupEnded is called, so a test can tell a set-up that ended without
    // storing from one that has not ended.
    std::optional<bool> ended;
    std::array<int, 3> meters{};
    std::array<MeterColour, 3> colours{};
    std::array<bool, 3> labelsGreen{};
    std::string guidance;
    bool guidanceVisible = false;
    std::string frequencyText;
    int level = 0;
    int frequency = 0;
    double lastMinutes = 0;
    std::vector<std::string> messages;
    std::vector<std::string> prompts;
    std::string finished;
    std::function<void()> onWater;
};

// An analyser whose readings are scripted; settings are acknowledged (or
// answered with a packet when `ackWithPacket`).
class ScriptedSetupPort final : public testing::ScriptedPortBase {
  public:
    using ScriptedPortBase::ScriptedPortBase;
    void write(const Bytes& bytes) override {
        // Frames too short to hold text and CRC, or with a bad CRC, are ignored and not recorded.
        if (bytes.size() < 3 || !hasValidCrc(bytes)) {
            return;
        }
        // The two CRC bytes are cut off and the Windows-1251 text is turned into UTF-8, so it
        // compares with the literals below.
        const std::string text =
            cp1251ToUtf8({reinterpret_cast<const char*>(bytes.data()), bytes.size() - 2});
        sent.push_back(text);
        Bytes reply;
        // Takes the next scripted reading, or the fallback once the queue is empty, and reports
        // the port's current frequency and R1.
        const auto packet = [&] {
            int v = fallback;
            if (!readings.empty()) {
                v = readings.front();
                readings.pop_front();
            }
            return encodePacket(static_cast<std::uint16_t>(v), "37,00", freq, r1, 100);
        };
        if (text == "Send") {
            if (silent) {
                return;
            }
            reply = packet();
            if (corrupt) {
                // Flipping every bit of the last byte makes the reply fail its check.
                reply.back() ^= 0xFF;
            }
        } else if (text.rfind("R1=", 0) == 0 || text.rfind("Freq=", 0) == 0 || text == "SAVESET") {
            // Answered with a packet, a setting leaves r1 and freq unchanged here.
            if (ackWithPacket) {
                reply = packet();
            } else {
                if (text.rfind("R1=", 0) == 0) {
                    // The number after R1= or Freq= becomes what the next packet reports.
                    r1 = std::stoi(text.substr(3));
                } else if (text.rfind("Freq=", 0) == 0) {
                    freq = std::stoi(text.substr(5));
                }
                reply = acknowledgement();
            }
        } else {
            // Any other text, such as a display text, gets no reply.
            return;
        }
        replyLater(reply);
    }
    [[nodiscard]] int count(const std::string& prefix) const {
        int n = 0;
        for (const auto& s : sent) {
            // rfind at position 0 is a prefix test, so a full command text counts exact matches.
            n += s.rfind(prefix, 0) == 0 ? 1 : 0;
        }
        return n;
    }

    std::deque<int> readings;
    int fallback = 500;
    int freq = 2900;
    int r1 = 100;
    bool ackWithPacket = false;
    bool silent = false;
    bool corrupt = false;
    std::vector<std::string> sent;
};

struct ScriptedSetup {
    // Members are built in declaration order, clock first and machine last, so each one exists
    // before the members that need it.
    ScriptedSetup()
        : port(clock),
          link(1, port, clock, ui),
          exchange(link),
          machine(SetupConfig::serial1(), exchange, clock, view) {
        // Bytes the port sends back reach the link here; without this no reply would ever arrive.
        port.receiver = [this](std::span<const std::uint8_t> b) { link.onReceive(b); };
        EXPECT_TRUE(link.open());
        // After opening, 2500 ms pass and the sent list is cleared, so counts cover only the
        // set-up.
        clock.advance(Millis(2500));
        port.sent.clear();
    }
    // Runs until the machine reaches `step` (or the limit).
    bool runTo(SetupStep step, Millis limit = Millis(60000)) {
        // Steps 10 ms at a time until the step is reached or the limit passes, then reports
        // whether it was reached.
        const Millis until = clock.now() + limit;
        while (machine.Step() != step && clock.now() < until) {
            clock.advance(Millis(10));
        }
        return machine.Step() == step;
    }
    ManualClock clock;
    ScriptedSetupPort port;
    testing::RecordingObserver ui;
    SerialLink link;
    SerialSetupExchange exchange;
    RecordingSetupView view;
    SetupMachine machine;
};

TEST(SetupMachine, LowSignalWithR1AtZeroGoesStraightToTheSweep) {
    ScriptedSetup s;
    // 470 is below the band and R1 is already 0, so no R1 command is sent.
    s.port.r1 = 0;
    s.port.fallback = 470;
    s.machine.start(false);
    ASSERT_TRUE(s.runTo(SetupStep::SweepUp, Millis(2000)));
    EXPECT_EQ(s.port.count("R1="), 0);
    EXPECT_EQ(s.view.meters[0], 100);
    EXPECT_EQ(s.view.guidance, texts::kGuideFrequency);
}

TEST(SetupMachine, SignalInBandEndsTheLevelPhaseAtOnce) {
    ScriptedSetup s;
    s.port.fallback = 490;
    s.machine.start(false);
    ASSERT_TRUE(s.runTo(SetupStep::SweepUp, Millis(1000)));
    // A reading in band needs only the one Send before the sweep starts.
    EXPECT_EQ(s.port.sent, std::vector<std::string>{"Send"});
    EXPECT_EQ(s.view.colours[0], MeterColour::Green);
    EXPECT_TRUE(s.view.labelsGreen[0]);
    EXPECT_EQ(s.view.level, 155);  // 255 - R1 from the reply
}

TEST(SetupMachine, UpwardSweepEndsAfterElevenReadingsAboveTheMinimum) {
    // Runs with 10 and then 11 readings above the minimum to pin where the upward sweep ends.
    for (const int above : {10, 11}) {
        ScriptedSetup s;
        s.port.readings = {490, 480};  // level phase, then a new minimum at 2900
        for (int i = 0; i < above; ++i) {
            s.port.readings.push_back(485);
        }
        s.port.fallback = 120;  // later readings: stays in the sweep or goes down
        s.machine.start(false);
        ASSERT_TRUE(s.runTo(SetupStep::SweepUp));
        // Each reading is one Send, one Freq= and the 500 ms settle.
        for (int i = 0; i < above + 1 && s.machine.Step() == SetupStep::SweepUp; ++i) {
            // One pass per reading, the 480 first and then each 485; the loop stops early if the
            // step leaves SweepUp.
            const int sends = s.port.count("Send");
            while (s.port.count("Send") == sends) {
                s.clock.advance(Millis(10));
            }
            // Waits until the machine's internal step is 3 or 1 again, then lets 20 ms more pass
            // before the next reading.
            while (s.machine.Int_Step() != 3 && s.machine.Int_Step() != 1) {
                s.clock.advance(Millis(10));
            }
            s.clock.advance(Millis(20));
        }
        if (above == 10) {
            EXPECT_EQ(s.machine.Step(), SetupStep::SweepUp)
                << "ten readings above the minimum do not end the sweep";
        } else {
            EXPECT_EQ(s.machine.Step(), SetupStep::SweepDown) << "eleven do";
            // 2900 is where the 480 minimum was read.
            EXPECT_EQ(s.machine.Frez(), 2900);
            EXPECT_EQ(s.machine.Frez_old(), 2900);
        }
    }
}

TEST(SetupMachine, SettingAnsweredWithAPacketIsUndone) {
    ScriptedSetup s;
    s.port.r1 = 100;
    s.port.fallback = 530;  // above the band: R1 goes up
    s.port.ackWithPacket = true;
    s.machine.start(false);
    while (s.port.count("R1=") == 0) {
        s.clock.advance(Millis(10));
    }
    // 101 is the port's R1 of 100 plus one.
    EXPECT_EQ(s.port.sent.back(), "R1=101");
    EXPECT_EQ(s.machine.R1WF(), 101);
    while (s.machine.Int_Step() != 5) {
        s.clock.advance(Millis(10));
    }
    EXPECT_EQ(s.machine.R1WF(), 100);  // not acknowledged: stepped back
    // The machine waits 500 ms before reading again: it is still at 5 after 499 ms and back at 2
    // after 20 ms more.
    s.clock.advance(Millis(499));
    EXPECT_EQ(s.machine.Int_Step(), 5);
    s.clock.advance(Millis(20));
    EXPECT_EQ(s.machine.Int_Step(), 2);  // reading again after the 500 ms
}

TEST(SetupMachine, LostSignalInTheDownwardSweepReturnsToIt) {
    ScriptedSetup s;
    // Level, then the upward sweep gives up at once (eleven higher readings), then
    // the downward sweep loses the signal (80), the level phase finds it in band again.
    s.port.readings = {500, 400};
    // Eleven readings above the 400 minimum end the upward sweep; 80 then loses the signal in the
    // downward sweep.
    for (int i = 0; i < 11; ++i) {
        s.port.readings.push_back(450);
    }
    s.port.readings.push_back(80);
    s.port.readings.push_back(500);
    s.port.fallback = 450;
    s.machine.start(false);
    ASSERT_TRUE(s.runTo(SetupStep::SweepDown));
    ASSERT_TRUE(s.runTo(SetupStep::LevelInAir));
    // The flag is set while the level phase runs after the lost signal and cleared once the
    // downward sweep resumes.
    EXPECT_TRUE(s.machine.Need_Search_F_Low());
    ASSERT_TRUE(s.runTo(SetupStep::SweepDown));
    EXPECT_FALSE(s.machine.Need_Search_F_Low());
}

TEST(SetupMachine, FiveUnansweredExchangesStopIt) {
    // Replies that fail their check: the machine's own count gives up.
    ScriptedSetup bad;
    bad.port.corrupt = true;
    bad.machine.start(false);
    // 5000 ms covers five corrupt replies; the machine stops itself with ended false and one
    // message.
    bad.clock.advance(Millis(5000));
    EXPECT_EQ(bad.machine.Step(), SetupStep::Idle);
    EXPECT_FALSE(bad.machine.active());
    EXPECT_EQ(bad.view.ended, false);
    EXPECT_EQ(bad.view.messages, std::vector<std::string>{texts::kNoAnswerFiveTimes});
    EXPECT_EQ(bad.port.count("Send"), 5);

    // No reply at all on port 1: the port gives up first and its closing stops the machine.
    ScriptedSetup silent;
    silent.port.silent = true;
    // Here the link, not the machine, gives up; its close handler is what stops the machine.
    silent.link.onClose([&] { silent.machine.stop(); });
    silent.machine.start(false);
    silent.clock.advance(Millis(5000));
    EXPECT_EQ(silent.machine.Step(), SetupStep::Idle);
    EXPECT_FALSE(silent.machine.running());
    // The link is closed and its error reaches the UI observer.
    EXPECT_FALSE(silent.link.isOpen());
    EXPECT_EQ(silent.ui.errors,
              std::vector<std::string>{"Не отвечает коагулометр!\r Проверьте подключение!"});
}

TEST(SetupMachine, SweepsThatReachTheirLimitsStillGoThroughTheWater) {
    // Downwards into 2000: the level is not tuned in air; the user is asked for the water first.
    ScriptedSetup down;
    // The falling readings keep finding new minima down to 2001, so the sweep runs into the 2000
    // limit, which is never sent.
    down.port.freq = 2003;
    down.port.readings = {500};
    for (int i = 0; i < 11; ++i) {
        down.port.readings.push_back(510);  // the upward sweep finds nothing
    }
    down.port.readings.insert(down.port.readings.end(), {490, 480, 470});  // new minima down to 2001
    down.port.fallback = 460;
    down.machine.start(false);
    ASSERT_TRUE(down.runTo(SetupStep::WaitingForWater));
    EXPECT_EQ(down.view.prompts, std::vector<std::string>{texts::kWaterPrompt});
    EXPECT_EQ(down.view.messages, std::vector<std::string>{texts::kSweepFailed});
    EXPECT_EQ(down.port.sent.back(), "Freq=002001");  // back to the best frequency found
    EXPECT_EQ(down.port.count("Freq=002000"), 0);
    down.clock.advance(Millis(3000));
    EXPECT_EQ(down.machine.Step(), SetupStep::WaitingForWater)
        << "nothing happens until the prompt is answered";
    EXPECT_EQ(down.port.count("SAVESET"), 0);
    // Confirming the water moves on to the level in water within 100 ms.
    down.machine.waterConfirmed();
    EXPECT_TRUE(down.runTo(SetupStep::LevelInWater, Millis(100)));

    // Upwards into 4000: on to the downward sweep from the best frequency, as at the end of a sweep.
    ScriptedSetup up;
    // From 3998 the falling readings reach 3999; 4000 is never sent and the downward sweep starts
    // from 3999.
    up.port.freq = 3998;
    up.port.readings = {500, 490, 480};
    up.port.fallback = 470;
    up.machine.start(false);
    ASSERT_TRUE(up.runTo(SetupStep::SweepDown));
    EXPECT_EQ(up.view.messages, std::vector<std::string>{texts::kSweepFailed});
    EXPECT_EQ(up.machine.Frez(), 3999);
    EXPECT_EQ(up.port.count("Freq=004000"), 0);
}

TEST(SetupMachine, FrequencyOutsideTheRangeStopsItWithAMessage) {
    // A reported frequency below 2000 or above 4000 stops the machine before any Freq= goes out.
    for (const int reported : {1990, 4100}) {
        ScriptedSetup s;
        s.port.freq = reported;
        s.port.fallback = 500;
        s.machine.start(false);
        s.clock.advance(Millis(10000));
        EXPECT_FALSE(s.machine.active()) << reported;
        EXPECT_FALSE(s.machine.running());
        EXPECT_EQ(s.view.messages, std::vector<std::string>{texts::kFrequencyOutOfRange});
        EXPECT_EQ(s.view.ended, false);
        EXPECT_EQ(s.port.count("Freq="), 0);
        EXPECT_LE(s.port.count("Send"), 7);  // the level reading and a few more, not a poll for ever
    }
}

TEST(SetupMachine, FullAutomaticSetupAgainstTheSensorModel) {
    ManualClock clock;
    AnalyserConfig config;
    config.sensorMode = true;
    // R1 60 and 2920 start the model off its resonance at 2950, so the sweep has to find it.
    config.r1 = 60;
    config.frequency = 2920;
    config.sensor.resonance = 2950;
    AnalyserModel model(config);
    SimulatedSerialPort port(model, clock);
    testing::RecordingObserver ui;
    SerialLink link(1, port, clock, ui);
    port.setReceiver([&](std::span<const std::uint8_t> b) { link.onReceive(b); });
    SerialSetupExchange exchange(link);
    RecordingSetupView view;
    SetupMachine machine(SetupConfig::serial1(), exchange, clock, view);
    // Answering the prompt puts the model into water before confirming, so the next readings
    // already come from water.
    view.onWater = [&] {
        model.setWater(true);
        machine.waterConfirmed();
    };
    ASSERT_TRUE(link.open());
    clock.advance(Millis(2500));
    machine.start(false);
    // At most 200000 steps of 10 ms, 2000 s of simulated time; the loop ends as soon as the
    // machine stops.
    for (int i = 0; i < 200000 && machine.running(); ++i) {
        clock.advance(Millis(10));
    }
    EXPECT_FALSE(machine.running());
    EXPECT_TRUE(model.saved());
    EXPECT_EQ(view.prompts, std::vector<std::string>{texts::kWaterPrompt});
    EXPECT_NEAR(model.frequency(), 2950, 2);
    // The water signal is worked out from the model's final R1 and frequency through the same
    // sensor model that produces its answers.
    const double water = config.sensor.signal(model.r1(), model.frequency(), true);
    EXPECT_GE(water, 39.5);
    EXPECT_LE(water, 60.5);
    EXPECT_EQ(view.finished, texts::kCalibrationDone);
    EXPECT_EQ(view.messages.back(), texts::kDeviceReady);
    EXPECT_EQ(view.ended, true);
    EXPECT_EQ(view.meters, (std::array<int, 3>{100, 100, 100}));
    std::cout << "[ figures  ] automatic set-up took " << static_cast<double>(clock.now().count()) / 1000.0
              << " s of simulated time\n";
}

TEST(SetupMachine, ManualBranchSendsOnlyChangedSettings) {
    ScriptedSetup s;
    s.view.level = 255 - 100;  // as the analyser has it
    s.view.frequency = 2900;
    s.machine.start(true);
    // The fields match the analyser, so three seconds of polling send no setting.
    s.clock.advance(Millis(3000));
    EXPECT_EQ(s.port.count("R1="), 0);
    EXPECT_EQ(s.port.count("Freq="), 0);
    EXPECT_GT(s.port.count("Send"), 5);
    // Level 135 means R1 120, and 2950 differs from 2900; each setting is sent once, not again on
    // later ticks.
    s.view.level = 255 - 120;
    s.view.frequency = 2950;
    s.clock.advance(Millis(3000));
    EXPECT_EQ(s.port.count("R1=120"), 1);
    EXPECT_EQ(s.port.count("Freq=002950"), 1);
    EXPECT_EQ(s.machine.R1WF(), 120);
    EXPECT_EQ(s.machine.Frez(), 2950);
    EXPECT_EQ(s.machine.Step(), SetupStep::LevelInAir);

    // A frequency the command cannot carry never goes out; the level still does.
    for (const int wrong : {9999999, -5, 2000, 4000}) {
        s.view.frequency = wrong;
        s.clock.advance(Millis(2000));
    }
    s.view.level = 255 - 130;
    s.clock.advance(Millis(2000));
    EXPECT_EQ(s.port.count("Freq="), 1);
    EXPECT_EQ(s.port.count("R1=130"), 1);
}

// Records the meters, guidance, messages, and the stop and glycerol calls made by the manual
// guidance.
class RecordingGuidance final : public GuidanceView {
  public:
    void setMeter(int meter, int position, MeterColour, bool) override {
        meters[static_cast<std::size_t>(meter)] = position;
    }
    void setGuidance(std::string_view text, int, bool) override { guidance = text; }
    void showFinished(std::string_view label) override { finished = label; }
    void setTestPenGreen() override {}
    void showMessage(std::string_view text) override { messages.emplace_back(text); }
    void stopTest() override { stopped = true; }
    void startGlycerolCheck() override { glycerol = true; }
    std::array<int, 3> meters{};
    std::string guidance;
    std::string finished;
    std::vector<std::string> messages;
    bool stopped = false;
    bool glycerol = false;
};

TEST(ManualGuidance, LevelFrequencyLiquidAndGlycerol) {
    RecordingGuidance view;
    ManualGuidance g(view);
    g.start();
    // tick returns true while the guidance goes on; meter 0 fills only once the value drops below
    // 520.
    EXPECT_TRUE(g.tick(520, 1, 1.0 / 240, 10, Liquid::Glycerol));
    EXPECT_EQ(g.meter(0), 0);  // 520 itself does not fill it
    EXPECT_TRUE(g.tick(519, 2, 1.0 / 240, 10, Liquid::Glycerol));
    EXPECT_EQ(g.meter(0), 100);
    // The readings fall to 350 and rise again, so a minimum has passed and meter 1 fills.
    for (const int v : {400, 380, 360, 350, 370}) {  // a minimum passes at 350
        EXPECT_TRUE(g.tick(v, 3, 1.0 / 240, 10, Liquid::Glycerol));
    }
    EXPECT_EQ(g.meter(1), 100);
    EXPECT_TRUE(g.tick(300, 4, 1.0 / 240, 10, Liquid::Glycerol));
    EXPECT_EQ(g.meter(2), 70);
    // 50 finishes the guidance: the calibration label, the glycerol prompt and the glycerol check
    // all follow.
    EXPECT_FALSE(g.tick(50, 5, 1.0 / 240, 10, Liquid::Glycerol));
    EXPECT_EQ(view.finished, texts::kCalibrationDone);
    EXPECT_EQ(view.messages.back(), texts::kGlycerolPrompt);
    EXPECT_TRUE(view.glycerol);

    ManualGuidance timed(view);
    timed.start();
    // With the other arguments the same, going from 240 to 241 in the second one makes tick return
    // false and stop the test.
    EXPECT_TRUE(timed.tick(300, 240, 1.0 / 240, 1, Liquid::Water));
    EXPECT_FALSE(timed.tick(300, 241, 1.0 / 240, 1, Liquid::Water));
    EXPECT_TRUE(view.stopped);
}

TEST(GlycerolCheck, VerdictFollowsTheReading) {
    // 850 and 900 give no verdict; 849 asks to raise, 901 to lower, and 875 is done.
    EXPECT_EQ(glycerolVerdict(901), texts::kGlycerolLower);
    EXPECT_EQ(glycerolVerdict(849), texts::kGlycerolRaise);
    EXPECT_EQ(glycerolVerdict(875), texts::kGlycerolDone);
    EXPECT_FALSE(glycerolVerdict(850).has_value());
    EXPECT_FALSE(glycerolVerdict(900).has_value());
}

}  // namespace
}  // namespace torvel::device
