// The sensor set-up machine: level in air, frequency sweep up and down to the
// resonance, level in water, store; and the manual branch that sends the
// settings the user changes. One class for the three instances (analyser 1 on
// its port, analyser 1 on Wi-Fi, analyser 2 on its port).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "device/log_sink.h"
#include "device/packet.h"
#include "device/setup_exchange.h"
#include "device/timers.h"

namespace torvel::device {

enum class MeterColour { White, Red, Yellow, Green };

// The phases of the set-up; the numbers are the ones the command line shows ("Фаза N").
// The manual branch runs in LevelInAir until it ends.
enum class SetupStep {
    Idle = 0,
    LevelInAir = 1,
    SweepUp = 2,
    SweepDown = 3,
    LevelInWater = 4,
    Store = 5,
    WaitingForWater = 6,
};

// What the machine shows on the calibration page, and what it reads from it.
class SetupView {
  public:
    virtual ~SetupView() = default;
    // Labels of the current reading ("000"), of the reference reading and frequency.
    virtual void showReading(const MeasurementPacket& packet) = 0;
    virtual void showReference(int value, int frequency) = 0;
    virtual void addTestPoint(double minutes, int value) = 0;
    // Meter 0 "R1", 1 "Резонансная частота", 2 "R2": position 0..100 and colour;
    // `labelGreen` turns the meter's caption green.
    virtual void setMeter(int meter, int position, MeterColour colour, bool labelGreen) = 0;
    virtual void setGuidance(std::string_view text, bool visible) = 0;
    // The entry fields of frequency and level (analyser 1 on its port only).
    virtual void setFrequencyField(std::string_view text) = 0;
    virtual void setLevelField(int value) = 0;
    virtual void showMessage(std::string_view text) = 0;
    virtual void showFinished(std::string_view label) = 0;
    // "Опустите датчик в воду и нажмите "ДА"": the answer comes through SetupMachine::waterConfirmed.
    virtual void askForWater(std::string_view text) = 0;
    // The set-up stopped by itself: stored ("Прибор готов!") or given up after a
    // failure it has just shown (no answers, a frequency it cannot send).
    virtual void setupEnded(bool stored) { (void)stored; }
    // The manual branch reads the user's fields.
    [[nodiscard]] virtual int levelField() const = 0;
    [[nodiscard]] virtual int frequencyField() const = 0;
};

// Whether "Freq=" may carry this frequency: strictly between 2000 and 4000.
[[nodiscard]] bool frequencyAllowed(int frequency);

struct SetupConfig {
    double minutesPerReading = 1.0 / 95;         // phases 1, 2, 4
    double minutesPerReadingDown = 1.0 / 95;     // phase 3
    double minutesPerReadingManual = 1.0 / 240;  // manual branch
    bool updatesEntryFields = true;              // analyser 1 on its port

    static SetupConfig serial1();
    static SetupConfig wifi();
    static SetupConfig serial2();
};

class SetupMachine {
  public:
    SetupMachine(SetupConfig config, SetupExchange& exchange, TimerFactory& timers, SetupView& view);
    ~SetupMachine();
    SetupMachine(const SetupMachine&) = delete;
    SetupMachine& operator=(const SetupMachine&) = delete;

    // Start: automatic (phases 1..5) or manual branch.
    void start(bool manual);
    void stop();
    // The user confirmed the water prompt.
    void waterConfirmed() { water_ = true; }
    // The Wi-Fi send failed: the machine goes idle and its timer stops.
    void sendFailed() { stop(); }

    [[nodiscard]] SetupStep Step() const { return Step_; }
    [[nodiscard]] int Int_Step() const { return Int_Step_; }
    [[nodiscard]] int No_Answer() const { return No_Answer_; }
    [[nodiscard]] int Znach_kU() const { return Znach_kU_; }
    [[nodiscard]] int Znach_kU_old() const { return Znach_kU_old_; }
    [[nodiscard]] int Frez() const { return Frez_; }
    [[nodiscard]] int Frez_old() const { return Frez_old_; }
    [[nodiscard]] int R1WF() const { return R1WF_; }
    [[nodiscard]] int N_reg_Freq() const { return N_reg_Freq_; }
    [[nodiscard]] bool Need_Search_F_Low() const { return Need_Search_F_Low_; }
    [[nodiscard]] int Nom_Otsch_Test() const { return Nom_Otsch_Test_; }
    [[nodiscard]] const std::string& Send_Text() const { return Send_Text_; }
    [[nodiscard]] bool running() const { return timer_->isActive(); }
    // A set-up is under way: not idle, whether or not the timer still ticks.
    [[nodiscard]] bool active() const { return Step_ != SetupStep::Idle; }

    static constexpr Millis kTick{10};
    static constexpr Millis kSettle{500};

  private:
    enum class Change { None, R1, FreqUp, FreqDown };

    void tick();
    void step();
    // The phase the machine is in, as a log line names it.
    void logStep(SetupStep from) const;
    void automatic();
    void manual();
    void storePhase();
    void readingSteps();
    void manualSettingReply(int next, const std::function<void()>& accepted);
    void sendCommand(const std::string& text);
    [[nodiscard]] bool parseReading();
    void unanswered();
    void decide();
    void decideLevel(int low, int high, int meter);
    void decideUp();
    void decideDown();
    void sendFrequency();
    void finishSweep();
    [[nodiscard]] bool frequencyOutOfRange();
    void undo();
    [[nodiscard]] double scale() const;

    SetupConfig config_;
    SetupExchange& exchange_;
    SetupView& view_;
    LogSink& log_;
    std::unique_ptr<Timer> timer_;
    bool manual_ = false;
    bool water_ = false;

    SetupStep Step_ = SetupStep::Idle;
    int Int_Step_ = 1;
    int No_Answer_ = 0;
    int Znach_kU_ = 0;
    int Znach_kU_old_ = 0;
    int Frez_ = 0;
    int Frez_old_ = 0;
    int R1WF_ = 0;
    int N_reg_Freq_ = 0;
    bool Need_Search_F_Low_ = false;
    int Nom_Otsch_Test_ = 0;
    std::string Send_Text_;
    Change change_ = Change::None;
    bool below_ = false;
    int outOfRange_ = 0;  // readings in a row whose frequency could not be sent
};

}  // namespace torvel::device
