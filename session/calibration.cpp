#include "session/calibration.h"

#include <algorithm>
#include <charconv>

#include "device/commands.h"
#include "device/link_texts.h"
#include "device/setup_texts.h"
#include "session/session_texts.h"
#include "session/study_runs.h"

namespace torvel::session {

namespace {

constexpr device::Millis kSecond{1000};
constexpr const char* kStudyRunning = "Внимание! Идет исследование!!!";
constexpr const char* kBothLinks =
    "Анализатор 1 подключен и через порт, и через Wi-Fi. Отключите одно из соединений и начните снова.";
constexpr const char* kInformationCaption = "Информация о тестировании";
constexpr const char* kInformation =
    "Убедитесь, что прибор прогрет,\n"
    "В термостате находится пустая кювета!\n"
    "Опустите датчик в пустую кювету и нажмите \"ОК\"\n"
    "Заранее приготовьте кювету с калибровочной жидкостью";

// The nearest value "Freq=" may carry.
int allowedFrequency(int frequency) {
    return std::clamp(frequency, 2001, 3999);
}

}  // namespace

Calibration::Calibration(SessionContext& context, CalibrationLinks links, Analyser analyser)
    : context_(context),
      links_(std::move(links)),
      analyser_(analyser),
      guidance_(static_cast<device::GuidanceView&>(*this), analyser.type().guidance),
      frequency_(allowedFrequency(zakFrequency(context.settings.zak, analyser))),
      level_(std::clamp(zakLevel(context.settings.zak, analyser), 0, 255)),
      startFrequency_(frequency_),
      startLevel_(level_) {
    serialExchange_ = std::make_unique<device::SerialSetupExchange>(links_.port);
    serialMachine_ = std::make_unique<device::SetupMachine>(
        kind().setupPreset(), *serialExchange_, links_.timers, static_cast<device::SetupView&>(*this));
    if (kind().wifi && links_.wifi != nullptr) {
        wifiExchange_ = std::make_unique<device::WifiSetupExchange>(*links_.wifi, links_.timers);
        wifiMachine_ =
            std::make_unique<device::SetupMachine>(device::SetupConfig::wifi(), *wifiExchange_, links_.timers,
                                                   static_cast<device::SetupView&>(*this));
        links_.wifi->onSendFailed(guarded(&Calibration::wifiSendFailed));
        links_.wifi->onReady(guarded(&Calibration::linkReady));
    }
    guidanceTimer_ = links_.timers.create([this] { guidanceTick(); }, true);
    glycerolTimer_ = links_.timers.create([this] { glycerolTick(); }, true);

    links_.port.onReady(guarded(&Calibration::linkReady));
    // A closing port, or an analyser that stopped answering, ends what runs on it.
    links_.port.onClose(guarded(&Calibration::portGone));
    links_.port.onNoAnswer(guarded(&Calibration::portGone));
}

Calibration::~Calibration() = default;

// The links outlive the calibration in some owners: a listener does nothing once it is gone.
std::function<void()> Calibration::guarded(void (Calibration::*handler)()) {
    return [alive = std::weak_ptr<int>(alive_), this, handler] {
        if (!alive.expired()) {
            (this->*handler)();
        }
    };
}

void Calibration::wifiSendFailed() {
    if (active_ != nullptr && active_ == wifiMachine_.get()) {
        wifiMachine_->sendFailed();
        manualTest_ ? stopManual() : switchOffAutomatic();
    }
}

// The link's open sequence is through: a start that waited for it goes on.
void Calibration::linkReady() {
    if (!waitingForPort_ || active_ == nullptr) {
        return;
    }
    const bool serial = active_ == serialMachine_.get();
    if (serial ? !links_.port.ready() : !links_.wifi->ready()) {
        return;
    }
    waitingForPort_ = false;
    active_->start(manualTest_);
    if (serial) {
        sendDisplay(device::commands::kLcdCalibration);
    }
}

void Calibration::portGone() {
    if (active_ != serialMachine_.get()) {
        return;
    }
    serialMachine_->stop();
    if (manualTest_) {
        stopManual();
    } else if (automatic_) {
        switchOffAutomatic();
    }
}

bool Calibration::studyRunning() const {
    if (context_.runs == nullptr) {
        return false;
    }
    const StudyRun* run = context_.runs->find(number());
    return run != nullptr && (run->active() || run->acquisition().Enable_Issled());
}

void Calibration::setManual(bool manual) {
    if (manual == manual_) {
        return;
    }
    manual_ = manual;
    if (manual) {
        if (automatic_ || finished_) {
            switchOffAutomatic();
        }
    } else {
        if (manualTest_) {
            stopManual();
        }
        setLiquid(device::Liquid::Water);
    }
    emit stateChanged();
}

void Calibration::resetMeters(device::MeterColour colour) {
    for (int i = 0; i < 3; ++i) {
        emit meterChanged(i, 0, static_cast<int>(colour), false);
    }
}

void Calibration::sendDisplay(std::string_view text) {
    // Only a kind with texts on its display shows them, and only over its port.
    if (kind().displayTexts && links_.port.ready()) {
        links_.port.sendCommand(text);
    }
}

void Calibration::startWhenReady(device::SetupMachine& machine, bool manual) {
    active_ = &machine;
    const bool serial = &machine == serialMachine_.get();
    if (serial ? links_.port.ready() : links_.wifi->ready()) {
        machine.start(manual);
        if (serial) {
            sendDisplay(device::commands::kLcdCalibration);
        }
    } else {
        waitingForPort_ = true;  // the open sequence goes out first
    }
}

bool Calibration::startOnLink(bool manual) {
    const bool wifiUp = wifiMachine_ != nullptr && links_.wifi->isConnected();
    if (links_.port.isOpen() && wifiUp) {
        context_.prompts.showMessage(QString::fromUtf8(kBothLinks));
        return false;
    }
    if (!links_.port.isOpen() && !wifiUp && !links_.openPort()) {
        return false;  // the port's own error has been shown
    }
    context_.prompts.showInformation(QString::fromUtf8(kInformationCaption), QString::fromUtf8(kInformation));
    emit context_.window.pageRequested(QStringLiteral("TabSheet_Calibr_%1").arg(number()));
    if (kind().calibrationCaption) {
        emit context_.window.captionRequested(QStringLiteral("[Калибровка и тестирование] "));
    }
    startWhenReady(links_.port.isOpen() ? *serialMachine_ : *wifiMachine_, manual);
    return true;
}

bool Calibration::mayStart() {
    if (automatic_ || finished_ || manualTest_) {
        return false;
    }
    if (studyRunning()) {
        context_.prompts.showMessage(QString::fromUtf8(kStudyRunning));
        return false;
    }
    return true;
}

void Calibration::clearTest(double axisMinutes) {
    emit testCleared(axisMinutes);
    emit testPenGreen(false);
    emit resultChanged(QString::fromUtf8(device::texts::kCalibrationDone), false);
    resetMeters(device::MeterColour::Red);
}

void Calibration::startAutomatic() {
    if (!mayStart()) {
        return;
    }
    clearTest(kAxisMinutes);
    automatic_ = true;
    emit stateChanged();
    emit guidanceChanged(QString::fromUtf8(device::texts::kGuideLevel), 12, true);
    if (!startOnLink(false)) {
        switchOffAutomatic();
    }
}

void Calibration::stopMachines() {
    waitingForPort_ = false;
    serialMachine_->stop();
    if (wifiMachine_ != nullptr) {
        wifiMachine_->stop();
    }
    active_ = nullptr;
}

// Both ways of switching off end here: the page at rest, the analyser's display back to its idle text.
void Calibration::toRest(bool wasRunning) {
    emit resultChanged(QString::fromUtf8(device::texts::kCalibrationDone), false);
    resetMeters(device::MeterColour::White);
    emit guidanceChanged(QString(), 12, false);
    stopMachines();
    if (wasRunning) {
        sendDisplay(device::commands::kLcdIdle);
    }
    emit stateChanged();
}

void Calibration::switchOffAutomatic() {
    const bool wasRunning = automatic_ || finished_;
    automatic_ = false;
    finished_ = false;
    toRest(wasRunning);
}

void Calibration::startManual() {
    if (!mayStart()) {
        return;
    }
    clearTest(testMinutes());
    guidance_.start();
    manualTest_ = true;
    emit stateChanged();
    guidanceTimer_->start(kSecond);
    if (!startOnLink(true)) {
        stopManual();
    }
}

void Calibration::stopManual() {
    const bool wasRunning = manualTest_;
    manualTest_ = false;
    emit testPenGreen(false);
    guidanceTimer_->stop();
    glycerolTimer_->stop();
    guidance_.start();  // clears the readings of the frequency search
    toRest(wasRunning);
}

void Calibration::stopAll() {
    if (automatic_ || finished_) {
        switchOffAutomatic();
    }
    if (manualTest_) {
        stopManual();
    }
}

void Calibration::setFrequency(int frequency) {
    frequency_ = allowedFrequency(frequency);
    zakFrequency(context_.settings.zak, analyser_) = frequency_;
    emit fieldsChanged();
}

void Calibration::setLevel(int level) {
    level_ = std::clamp(level, 0, 255);
    zakLevel(context_.settings.zak, analyser_) = level_;
    emit fieldsChanged();
}

void Calibration::restoreFields() {
    setFrequency(startFrequency_);
    setLevel(startLevel_);
}

int Calibration::testMinutes() const {
    return static_cast<int>(context_.settings.conf.value("Test", "Time_Test"));
}

void Calibration::setTestMinutes(int minutes) {
    context_.settings.conf.set("Test", "Time_Test", std::clamp(minutes, 1, 60));
}

device::Liquid Calibration::liquid() const {
    return context_.settings.conf.value("Test", "Liquid_Type") == 1 ? device::Liquid::Glycerol
                                                                    : device::Liquid::Water;
}

void Calibration::setLiquid(device::Liquid liquid) {
    context_.settings.conf.set("Test", "Liquid_Type", liquid == device::Liquid::Glycerol ? 1 : 0);
    emit fieldsChanged();
}

void Calibration::setTemperature(int whole, int tenths) {
    if (!links_.port.isOpen()) {
        context_.prompts.showMessage(QString::fromUtf8(device::texts::kNotConnected));
        return;
    }
    links_.port.sendCommand(device::commands::setTemperature(std::to_string(whole), std::to_string(tenths)));
}

double Calibration::manualMinutesPerReading() const {
    const bool wifi = active_ != nullptr && active_ == wifiMachine_.get();
    return wifi ? device::SetupConfig::wifi().minutesPerReadingManual
                : device::SetupConfig::serial1().minutesPerReadingManual;
}

void Calibration::guidanceTick() {
    emit testAxis(testMinutes());
    const device::SetupMachine* machine = active_ != nullptr ? active_ : serialMachine_.get();
    if (!guidance_.tick(lastValue_, machine->Nom_Otsch_Test(), manualMinutesPerReading(), testMinutes(),
                        liquid())) {
        guidanceTimer_->stop();
    }
}

void Calibration::startGlycerolCheck() {
    glycerolTimer_->start(kSecond);
}

void Calibration::glycerolTick() {
    const device::SetupMachine* machine = active_ != nullptr ? active_ : serialMachine_.get();
    if (const auto verdict = device::glycerolVerdict(machine->Znach_kU())) {
        emit resultChanged(fromUtf8(*verdict), true);
    }
}

// What the set-up machine shows.

void Calibration::showReading(const device::MeasurementPacket& p) {
    lastValue_ = p.value;
    emit readingShown(QStringLiteral("%1").arg(p.value, 3, 10, QLatin1Char('0')), fromUtf8(p.temperature),
                      fromUtf8(p.frequencyText), fromUtf8(p.r1Text), fromUtf8(p.r2Text));
}

void Calibration::showReference(int value, int frequency) {
    emit referenceShown(value, frequency);
}

void Calibration::addTestPoint(double minutes, int value) {
    emit testPoint(minutes, value);
}

void Calibration::setMeter(int meter, int position, device::MeterColour colour, bool labelGreen) {
    emit meterChanged(meter, position, static_cast<int>(colour), labelGreen);
}

void Calibration::setGuidance(std::string_view text, bool visible) {
    emit guidanceChanged(fromUtf8(text), 12, visible);
}

void Calibration::setGuidance(std::string_view text, int fontSize, bool visible) {
    emit guidanceChanged(fromUtf8(text), fontSize, visible);
}

void Calibration::setFrequencyField(std::string_view text) {
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec == std::errc() && end == text.data() + text.size() && device::frequencyAllowed(value)) {
        setFrequency(value);
    }
}

void Calibration::setLevelField(int value) {
    setLevel(value);
}

void Calibration::showMessage(std::string_view text) {
    context_.prompts.showMessage(fromUtf8(text));
}

void Calibration::showFinished(std::string_view label) {
    emit resultChanged(fromUtf8(label), true);
}

void Calibration::askForWater(std::string_view text) {
    device::SetupMachine* machine = active_;
    context_.prompts.askLater(fromUtf8(text), [this, machine] {
        if (active_ == machine && machine != nullptr) {
            machine->waterConfirmed();
        }
    });
}

void Calibration::setupEnded(bool stored) {
    if (manualTest_) {
        stopManual();  // no answers: the test cannot go on
        return;
    }
    if (!stored) {
        switchOffAutomatic();
        return;
    }
    // Stored: the meters and "Калибровка окончена!" stay, and so does the analyser's calibration
    // text until "Откл. тест прибора" sends the idle one.
    automatic_ = false;
    finished_ = true;
    active_ = nullptr;
    emit stateChanged();
}

}  // namespace torvel::session
