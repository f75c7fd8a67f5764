// torvel-cli setup (--port N | --device PATH | --tcp HOST:PORT): the automatic
// sensor set-up, its progress on the terminal and the water prompt asked there.
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <iostream>

#include "cli_common.h"
#include "cli_links.h"
#include "commands.h"
#include "device/setup_machine.h"
#include "device/setup_texts.h"

namespace torvel::cli {

namespace {

constexpr const char* kSetupUsage =
    "torvel-cli setup (--port N | --device PATH | --tcp HOST:PORT) [--analyser 1|2] [--home ПАПКА]";

class TerminalSetupView final : public device::SetupView {
  public:
    explicit TerminalSetupView(const device::SetupMachine* const& machine) : machine_(machine) {}

    void showReading(const device::MeasurementPacket& p) override {
        std::cout << "Фаза " << (machine_ != nullptr ? static_cast<int>(machine_->Step()) : 0) << "  сигнал "
                  << p.value << "  частота " << p.frequencyText << "  R1 " << p.r1Text << "  R2 " << p.r2Text
                  << "  температура " << p.temperature << std::endl;
    }
    void showReference(int, int) override {}
    void addTestPoint(double, int) override {}
    void setMeter(int, int, device::MeterColour, bool) override {}
    void setGuidance(std::string_view text, bool visible) override {
        if (visible && text != guidance_) {
            std::cout << "== " << text << std::endl;
        }
        guidance_ = text;
    }
    void setFrequencyField(std::string_view) override {}
    void setLevelField(int) override {}
    void showMessage(std::string_view text) override {
        std::cout << text << std::endl;
        ready = ready || text == device::texts::kDeviceReady;
    }
    void showFinished(std::string_view label) override { std::cout << label << std::endl; }
    void askForWater(std::string_view text) override {
        std::cout << text << " (Enter) " << std::flush;
        waiting = true;
    }
    [[nodiscard]] int levelField() const override { return 0; }
    [[nodiscard]] int frequencyField() const override { return 0; }

    bool waiting = false;
    bool ready = false;

  private:
    const device::SetupMachine* const& machine_;
    std::string guidance_;
};

}  // namespace

int runSetup(ArgList args) {
    const auto folder = takeProgramFolder(args);
    std::string error;
    const auto target = takeLinkTarget(args, folder, error);
    const auto analyserText = args.take("--analyser").value_or("1");
    std::vector<std::string> rest;
    if (!target) {
        std::cerr << error << "\nИспользование: " << kSetupUsage << "\n";
        return kExitUsage;
    }
    if (!onlyPositionals(args, 0, kSetupUsage, rest)) {
        return kExitUsage;
    }
    const auto chosen = parseAnalyser(analyserText, *target);
    if (!chosen) {
        return kExitUsage;
    }
    const int analyser = *chosen;

    CliLinks links(*target, analyser);
    std::unique_ptr<device::SetupExchange> exchange;
    device::SetupConfig config = device::SetupConfig::serial1();
    if (target->tcp) {
        exchange = std::make_unique<device::WifiSetupExchange>(links.wifi, links.timers);
        config = device::SetupConfig::wifi();
    } else {
        exchange = std::make_unique<device::SerialSetupExchange>(links.link);
        config = analyser == 1 ? device::SetupConfig::serial1() : device::SetupConfig::serial2();
    }
    const device::SetupMachine* machinePtr = nullptr;
    TerminalSetupView view(machinePtr);
    device::SetupMachine machine(config, *exchange, links.timers, view);
    machinePtr = &machine;
    links.link.onClose([&] { machine.stop(); });
    links.wifi.onSendFailed([&] { machine.sendFailed(); });

    // The answer to the water prompt: a line on standard input.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buf[256];
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) {
            input.setEnabled(false);
            return;
        }
        if (view.waiting) {
            view.waiting = false;
            std::cout << std::endl;
            machine.waterConfirmed();
        }
    });

    QTimer watch;
    watch.setInterval(100);
    bool started = false;
    const InterruptHandler onInterrupt([&] {
        if (machine.active()) {
            std::cout << "Настройка прервана" << std::endl;
            machine.stop();
        } else if (!started) {
            std::cerr << "Прервано\n";
            links.closeThen([] { QCoreApplication::quit(); });
        }
    });
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // Idle after a failure too ("нет ответа" leaves the machine's timer ticking).
        if (started && !machine.active()) {
            watch.stop();
            links.closeThen([] { QCoreApplication::quit(); });
        }
    });
    const auto begin = [&] {
        machine.start(false);
        started = true;
        watch.start();
    };
    if (!links.openThen(begin, [] { QCoreApplication::quit(); })) {
        return kExitFailure;
    }
    QCoreApplication::exec();
    return view.ready ? kExitOk : kExitFailure;
}

}  // namespace torvel::cli
