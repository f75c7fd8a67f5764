// torvel-cli study (--port N | --device PATH | --tcp HOST:PORT | --analyser K) --patient NN:
// one study run as the window runs it, on the program folder's database.
#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QTimer>

#include <filesystem>
#include <iomanip>
#include <iostream>
#include <sstream>

#include "acquisition/acquisition_run.h"
#include "acquisition/io/database_store.h"
#include "acquisition/study_settings.h"
#include "cli_common.h"
#include "cli_links.h"
#include "commands.h"
#include "core/calc_settings.h"
#include "core/indicator_texts.h"
#include "core/lis_settings.h"
#include "core/safe_file.h"
#include "db/patients.h"
#include "db/studies.h"

namespace torvel::cli {

namespace {

constexpr const char* kStudyRunUsage =
    "torvel-cli study (--port N | --device PATH | --tcp HOST:PORT | --analyser K) --patient NN [--period P] "
    "[--minutes M] [--analyser K] [--home DIR]";

// A point waits this long for another program's lock; then the run goes on and
// the next point rewrites the row.
constexpr int kStudyBusyTimeoutMs = 2000;
// How long an ended study waits for its incomplete row to go through, in ticks of the 100 ms watch.
constexpr int kTicksPerSecond = 10;
constexpr int kCatchUpTicks = 60 * kTicksPerSecond;

// The terminal shows a progress line; everything else a window would draw is left out.
class TerminalView final : public acquisition::AcquisitionView {
  public:
    TerminalView(int period, const IndicatorCells& grid, std::filesystem::path keepFolder)
        : period_(period),
          grid_(grid),
          keepFolder_(std::move(keepFolder)),
          tty_(isatty(STDERR_FILENO) != 0) {}

    acquisition::NewStudyDecision askNewStudy() override {
        return {acquisition::NewStudyDecision::Kind::Start, period_};
    }
    void studyStarted(std::int64_t row) override { std::cerr << "Исследование " << row << " начато\n"; }
    void clearLiveCurve() override {}
    void addLivePoint(double, double) override {}
    void setCurrentValue(std::string_view text) override { value_ = text; }
    void setInitialValue(std::string_view) override {}
    void clearRunningGrid() override {}
    void pointStored(int index) override {
        points_ = index + 1;
        progress();
    }
    void setTimeAxis(int) override {}
    void setComparisonTimeAxis(int) override {}
    void controlsChanged(const acquisition::RunControls&) override {}
    void setDeviceMissing(bool) override {}
    void showError(std::string_view text) override {
        failed = true;
        TerminalObserver::print("\nОшибка: ", text);
    }
    void showStudyEnded(std::string_view text) override { TerminalObserver::print("\n", text); }
    void stopDeviceTest() override {}
    void storeFailed(std::string_view reason) override {
        TerminalObserver::print("\nОшибка записи в базу данных: ", reason);
        TerminalObserver::print(
            "Исследование продолжается; все точки будут записаны при следующей удачной записи", "");
    }
    void storeRecovered() override {
        TerminalObserver::print("\nЗапись в базу данных восстановлена: все точки исследования сохранены", "");
    }
    // The database stayed unwritable to the end: the curve goes into a file that
    // `torvel-cli indicators` reads, beside the database.
    void curveNotStored(std::int64_t row, const Blob& blob) override {
        failed = true;
        const auto kept = acquisition::io::keepUnstoredCurve(keepFolder_, row, blob);
        keptFile = kept.problem.empty() ? kept.file.string() : std::string();
        if (kept.problem.empty()) {
            TerminalObserver::print("\nИсследование не записано в базу данных. Кривая сохранена в файле ",
                                    kept.file.string());
        } else {
            TerminalObserver::print(
                "\nИсследование не записано в базу данных, и кривую не удалось сохранить: ", kept.problem);
        }
    }

    void progress() {
        if (run == nullptr) {
            return;
        }
        int found = 0;
        for (int k = 1; k <= kSlotCount; ++k) {
            found += grid_.shown(k) ? 1 : 0;
        }
        const auto s = std::chrono::duration_cast<std::chrono::seconds>(run->elapsed()).count();
        std::ostringstream line;
        line << "Время " << s / 3600 << ":" << std::setw(2) << std::setfill('0') << (s / 60) % 60 << ":"
             << std::setw(2) << s % 60 << "  точек " << points_ << "  значение " << value_
             << "  показателей найдено " << found << " из 20";
        std::cerr << (tty_ ? "\r" : "") << line.str() << (tty_ ? "" : "\n") << std::flush;
    }

    acquisition::AcquisitionRun* run = nullptr;
    bool failed = false;
    std::string keptFile;

  private:
    int period_;
    const IndicatorCells& grid_;
    std::filesystem::path keepFolder_;
    bool tty_;
    int points_ = 0;
    std::string value_ = "XXX";
};

// A study that ended with its row incomplete: the row is written again for a
// while (the database may be locked or full for a moment longer); whether to go
// on waiting. An incomplete row that stays so is named, with the file that holds the curve.
bool catchUp(acquisition::io::DatabaseStudyStore& store, TerminalView& view, int& waited, bool giveUp) {
    if (store.unstoredRows().empty()) {
        return false;
    }
    const std::int64_t row = store.unstoredRows().front();
    if (waited == 0) {
        std::cerr << "Ожидание базы данных, чтобы дописать исследование " << row << " (до "
                  << kCatchUpTicks / kTicksPerSecond << " с)\n";
    }
    // Every second, not at every tick.
    if (waited++ % kTicksPerSecond == 0 && !store.retryUnstored().empty()) {
        std::cerr << "Исследование " << row << " дописано в базу данных: все точки сохранены\n";
        view.failed = false;
        return false;
    }
    if (waited < kCatchUpTicks && !giveUp) {
        return true;
    }
    std::cerr << "Запись исследования " << row << " в базе данных неполная; вся кривая в файле "
              << (view.keptFile.empty() ? std::string("(не сохранена)") : view.keptFile) << "\n";
    return false;
}

void printIndicators(const db::StudyRepository& studies, std::int64_t row) {
    const auto study = studies.get(row);
    if (!study) {
        return;
    }
    std::cout << "Исследование " << row << ", точек " << (study->LABDATA ? study->LABDATA->size() / 2 : 0)
              << "\n";
    for (int k = 1; k <= kSlotCount; ++k) {
        const auto& v = study->D[static_cast<std::size_t>(k - 1)];
        std::cout << slotInfo(k).field << "\t" << slotInfo(k).designation << "\t"
                  << (v ? storedIndicatorText(k, *v, kSep) : "") << "\n";
    }
}

}  // namespace

int runStudyOnAnalyser(ArgList args) {
    const auto folder = takeProgramFolder(args);
    std::string error;
    const auto choice = takeAnalyser(args, folder, error);
    const auto patientText = args.take("--patient");
    const auto periodText = args.take("--period").value_or("0");
    const auto minutesText = args.take("--minutes");
    std::vector<std::string> rest;
    if (!choice) {
        std::cerr << error << "\nИспользование: " << kStudyRunUsage << "\n";
        return kExitUsage;
    }
    const LinkTarget* target = &choice->target;
    if (!onlyPositionals(args, 0, kStudyRunUsage, rest)) {
        return kExitUsage;
    }
    bool ok = false;
    const qint64 patient = patientText ? QString::fromStdString(*patientText).toLongLong(&ok) : 0;
    const int period = QString::fromStdString(periodText).toInt(&ok);
    if (!patientText || patient <= 0 || !ok || period < 0 || period > 11) {
        std::cerr << "Укажите пациента (--patient NN) и период 0..11 (--period K)\n";
        return kExitUsage;
    }
    // What differs between analysers is their kind: analysers 3..8 run as analyser 1 or 2 does.
    const int analyser = choice->kind;

    std::vector<std::string> notices;
    const auto files = readConfSettings(folder);
    const IniFile* conf = files.confFile();
    auto settings = acquisition::readStudySettings(conf, analyser, &notices);
    const auto calc = readIndicatorSettings(conf, &notices);
    if (minutesText) {
        const int m = QString::fromStdString(*minutesText).toInt(&ok);
        if (!ok || m < 1 || m > 90) {
            std::cerr << "Время исследования от 1 до 90 минут: " << *minutesText << "\n";
            return kExitUsage;
        }
        settings.studyMinutes = m;
    }
    for (const auto& n : notices) {
        std::cerr << n << "\n";
    }

    const auto database = openProgramDatabase(folder);
    database->setBusyTimeout(kStudyBusyTimeoutMs);
    const db::StudyRepository studies(*database);
    if (!db::PatientRepository(*database).get(patient)) {
        std::cerr << "Пациент " << patient << " не найден\n";
        return kExitFailure;
    }

    CliLinks links(*target, analyser);
    links.reportLossWhenReady = false;  // the run stops with its own message
    IndicatorEngine engine([&calc] { return calc; });
    IndicatorCells grid;
    engine.setLiveDisplay(analyser, &grid);
    acquisition::io::DatabaseStudyStore store(*database, [patient] { return patient; });
    // A finished study goes to the LIS queue as in the window (the queue is drained by "lis send").
    const LisSettings lis = conf ? readLisSettings(*conf) : LisSettings{};
    store.setQueueForLis([lis] { return lis.enabled && lis.autoSend; });
    TerminalView view(period, grid, folder.dataDir());
    acquisition::AcquisitionRun run(
        analyser == 1 ? acquisition::RunConfig::analyser1() : acquisition::RunConfig::analyser2(), links.link,
        &links.wifi, links.timers, engine, grid, store, view, links.ui, [&settings] { return settings; });
    view.run = &run;

    int exitCode = kExitOk;
    int waited = 0;
    bool giveUp = false;
    QTimer watch;
    watch.setInterval(100);
    // Ctrl-C stops a running study as the buttons do; before it runs (connecting,
    // the open sequence) it ends the command.
    const InterruptHandler onInterrupt([&] {
        if (run.studyActive()) {
            std::cerr << "\nПрерывание: исследование приостановлено и остановлено, все точки сохранены\n";
            run.Pause();
            run.Stop();
        } else if (watch.isActive()) {
            giveUp = true;  // the row waits for the database: the next tick names what is kept where
        } else {
            std::cerr << "Прервано\n";
            exitCode = kExitFailure;
            links.closeThen([] { QCoreApplication::quit(); });
        }
    });
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!run.studyActive() && !catchUp(store, view, waited, giveUp)) {
            watch.stop();
            exitCode = view.failed ? kExitFailure : kExitOk;
            links.closeThen([] { QCoreApplication::quit(); });
        }
    });
    const auto begin = [&] {
        run.Start();
        if (!run.studyActive()) {
            exitCode = kExitFailure;
            QCoreApplication::quit();
            return;
        }
        watch.start();
    };
    // Connect first, as a user presses "Соединить" before starting; the study
    // begins once the open sequence is through.
    if (target->tcp) {
        std::cerr << "Соединение с " << target->host << ":" << target->port << "\n";
    }
    if (!links.openThen(begin, [&] {
            exitCode = kExitFailure;
            QCoreApplication::quit();
        })) {
        return kExitFailure;
    }
    QCoreApplication::exec();
    if (run.row() != 0) {
        printIndicators(studies, run.row());
    }
    return exitCode;
}

}  // namespace torvel::cli
