#include "app/study_runs.h"

#include "app/calibration.h"

#include <QAction>
#include <QApplication>

#include "acquisition/io/database_store.h"
#include "acquisition/study_settings.h"
#include "app/app_texts.h"
#include "app/pages/new_study_dialog.h"
#include "charts/pens.h"
#include "core/calc_settings.h"
#include "db/database.h"

namespace torvel::app {

namespace {

// Another program's lock is waited for this long at a point; then the study goes on.
constexpr int kStudyBusyTimeoutMs = 2000;
// A study that ended with its row incomplete is written again this often until it goes through.
constexpr int kRetryUnstoredMs = 5000;

// The actions a running study blocks (on either analyser).
constexpr const char* kBlockedActions[] = {"Action_Del_Patients",     "Action_Del_Issl",
                                           "Action_Edit_Period",      "Action_Open_Chart",
                                           "Action_Open_Chart_Excel", "Action_Add_New_Base"};

QString fromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

NormTexts normTexts(const std::optional<db::NormRow>& norm, char sep) {
    NormTexts t;
    if (!norm) {
        return t;
    }
    for (std::size_t i = 0; i < kSlotCount; ++i) {
        t.ranges[i] = QString::fromStdString(normRangeText(norm->min[i], norm->max[i], sep));
        t.hints[i] = QString::fromStdString(normHintText(norm->norm[i], norm->min[i], norm->max[i], sep));
    }
    return t;
}

// What a run shows, passed on as the signals of StudyRuns.
class StudyRuns::View final : public acquisition::AcquisitionView {
  public:
    View(StudyRuns& runs, int n) : runs_(runs), n_(n) {}

    acquisition::NewStudyDecision askNewStudy() override { return runs_.ask_(n_); }
    void studyStarted(std::int64_t row) override { runs_.onStarted(n_, row); }
    void clearLiveCurve() override { emit runs_.liveCleared(n_); }
    void addLivePoint(double minutes, double value) override { emit runs_.livePoint(n_, minutes, value); }
    void setCurrentValue(std::string_view text) override { emit runs_.currentValue(n_, fromUtf8(text)); }
    void setInitialValue(std::string_view text) override { emit runs_.initialValue(n_, fromUtf8(text)); }
    void clearRunningGrid() override { emit runs_.gridCleared(n_); }
    void pointStored(int index) override {
        emit runs_.pointStored(n_, index);
        emit runs_.context_.window.studyWritten(runs_.run(n_).row());
    }
    void setTimeAxis(int maxMinutes) override { emit runs_.timeAxis(n_, maxMinutes); }
    void setComparisonTimeAxis(int maxMinutes) override { emit runs_.comparisonAxis(maxMinutes); }
    void controlsChanged(const acquisition::RunControls&) override {
        emit runs_.controlsChanged(n_);
        const bool active = runs_.anyActive();
        if (active != runs_.blocked_) {
            runs_.blockActions(active);
            emit runs_.activityChanged(active);
        }
    }
    void setDeviceMissing(bool shown) override { emit runs_.deviceMissing(n_, shown); }
    void showError(std::string_view text) override {
        runs_.context_.prompts.showError(QString::fromUtf8(texts::kErrorCaption), fromUtf8(text));
    }
    void showStudyEnded(std::string_view text) override {
        runs_.context_.prompts.showInformation(QString::fromUtf8(texts::kInfoCaption), fromUtf8(text));
    }
    void stopDeviceTest() override {
        if (Calibration* calibration = runs_.context_.calibrations[static_cast<std::size_t>(n_ - 1)]) {
            calibration->stopAll();
        }
    }
    void storeFailed(std::string_view reason) override {
        const QString text = QStringLiteral(
                                 "Ошибка записи в базу данных: %1. Исследование продолжается; все "
                                 "точки будут записаны при следующей удачной записи.")
                                 .arg(fromUtf8(reason));
        emit runs_.context_.window.statusMessage(text);
        emit runs_.storeProblem(n_, text);
    }
    void storeRecovered() override {
        emit runs_.context_.window.statusMessage(
            QStringLiteral("Запись в базу данных восстановлена: все точки исследования сохранены"));
        emit runs_.storeProblem(n_, QString());
    }
    // The database stayed unwritable to the end: the curve goes into a file beside it, the store keeps
    // it and writes it once the database takes it; until then the page says the row is incomplete.
    void curveNotStored(std::int64_t row, const Blob& blob) override {
        const auto kept =
            acquisition::io::keepUnstoredCurve(runs_.context_.settings.folder().dataDir(), row, blob);
        const QString text =
            kept.problem.empty()
                ? QStringLiteral(
                      "Исследование %1 записано в базу данных не полностью. Кривая сохранена в "
                      "файле %2; запись будет дописана, когда база данных станет доступна.")
                      .arg(row)
                      .arg(QString::fromStdString(kept.file.string()))
                : QStringLiteral(
                      "Исследование %1 записано в базу данных не полностью, и кривую не удалось "
                      "сохранить в файл: %2. Запись будет дописана, когда база данных станет "
                      "доступна; не закрывайте программу.")
                      .arg(row)
                      .arg(QString::fromStdString(kept.problem));
        emit runs_.storeProblem(n_, text);
        runs_.retry_.start();
        runs_.context_.prompts.showError(QString::fromUtf8(texts::kErrorCaption), text);
    }

  private:
    StudyRuns& runs_;
    int n_;
};

struct StudyRuns::Analyser {
    Analyser(StudyRuns& runs, int n)
        : store(*runs.context_.database, [&runs] { return runs.context_.patient.nn(); }),
          view(runs, n),
          run(n == 1 ? acquisition::RunConfig::analyser1() : acquisition::RunConfig::analyser2(),
              n == 1 ? runs.links_.port1 : runs.links_.port2, runs.links_.wifi, runs.links_.timers,
              runs.engine_, cells, store, view, runs.links_.ui,
              [&runs, n] { return acquisition::studySettingsOf(runs.context_.settings.conf, n); }) {}

    IndicatorCells cells;
    acquisition::io::DatabaseStudyStore store;
    View view;
    acquisition::AcquisitionRun run;
    StudyHeader header;
};

StudyRuns::StudyRuns(AppContext& context, RunLinks links, Ask ask)
    : context_(context),
      links_(std::move(links)),
      ask_(std::move(ask)),
      engine_([&context] { return indicatorSettingsOf(context.settings.conf); }),
      curvePen2_(QColor(0x00, 0x00, 0xA0), 3) {
    if (!ask_) {
        ask_ = [this](int n) { return askDialog(n); };
    }
    context_.database->setBusyTimeout(kStudyBusyTimeoutMs);
    for (int n = 1; n <= 2; ++n) {
        analysers_[static_cast<std::size_t>(n - 1)] = std::make_unique<Analyser>(*this, n);
        engine_.setLiveDisplay(n, &at(n).cells);
        at(n).run.shareComparisonAxis(axis_);
    }
    retry_.setInterval(kRetryUnstoredMs);
    connect(&retry_, &QTimer::timeout, this, &StudyRuns::retryUnstored);
    engine_.setLabelRefresher([this](int nom) {
        if (!importing_) {
            emit indicatorsShown(nom);
        }
    });
}

StudyRuns::~StudyRuns() = default;

StudyRuns::Analyser& StudyRuns::at(int n) {
    return *analysers_.at(static_cast<std::size_t>(n - 1));
}

const StudyRuns::Analyser& StudyRuns::at(int n) const {
    return *analysers_.at(static_cast<std::size_t>(n - 1));
}

acquisition::AcquisitionRun& StudyRuns::run(int n) {
    return at(n).run;
}

const IndicatorCells& StudyRuns::cells(int n) const {
    return at(n).cells;
}

const StudyHeader& StudyRuns::header(int n) const {
    return at(n).header;
}

bool StudyRuns::anyActive() const {
    return at(1).run.studyActive() || at(2).run.studyActive();
}

void StudyRuns::start(int n) {
    if (!context_.patient.patient() && !offerNewPatient()) {
        return;  // nothing was opened
    }
    if (links_.preparePort) {
        links_.preparePort(n);
    }
    at(n).run.Start();
}

void StudyRuns::pause(int n) {
    at(n).run.Pause();
}

void StudyRuns::resume(int n) {
    at(n).run.Resume();
}

void StudyRuns::stop(int n) {
    at(n).run.Stop();
}

// A study is always some patient's: with none current (a new database) adding one is offered before
// any port is touched; the study then starts for the patient added, through the usual question.
bool StudyRuns::offerNewPatient() {
    if (!context_.prompts.askYesNo(QString::fromUtf8(texts::kNoPatientCaption),
                                   QString::fromUtf8(texts::kNoPatient))) {
        return false;
    }
    emit context_.window.pageRequested(QStringLiteral("TabSheet_Patients"));
    if (QAction* add = context_.action ? context_.action("Action_Add_Patients") : nullptr) {
        add->trigger();
    }
    return context_.patient.patient().has_value();
}

acquisition::NewStudyDecision StudyRuns::askDialog(int n) {
    const auto decision = askNewStudy(context_, QApplication::activeWindow());
    if (decision.kind == acquisition::NewStudyDecision::Kind::Start) {
        // After "Добавить нового" the patient list is in front: the study's own page comes back.
        emit context_.window.pageRequested(QStringLiteral("TabSheet_New_Issl_%1").arg(n));
        emit context_.window.captionRequested(QStringLiteral("[Новое исследование %1] ").arg(n));
    }
    return decision;
}

void StudyRuns::onStarted(int n, std::int64_t row) {
    const auto study = db::StudyRepository(*context_.database).get(row);
    this->at(n).header = headerFor(n, study ? study->DATAI : db::nowLocal());
    emit started(n);
    emit context_.window.studyWritten(row);  // the new row counts and is listed before its first point
}

StudyHeader StudyRuns::headerFor(int n, const QDateTime& at) {
    StudyHeader h;
    const auto& patient = context_.patient.patient();
    if (patient) {
        h.surname = patient->F;
        h.patientName = QStringList{patient->F, patient->I, patient->O}.join(QLatin1Char(' ')).simplified();
        try {
            h.norm = db::NormRepository(*context_.database).forPatient(*patient, at);
        } catch (const std::exception& e) {
            emit context_.window.statusMessage(QString::fromUtf8(e.what()));
        }
    }
    if (h.norm) {
        for (std::size_t i = 0; i < kSlotCount; ++i) {
            h.intervals.min[i] = h.norm->min[i];
            h.intervals.max[i] = h.norm->max[i];
        }
    }
    h.started = at.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral("  ") +
                at.toString(QStringLiteral("hh:mm:ss"));
    h.title = QStringLiteral("Новое исследование %1 - [%2 (%3)]").arg(n).arg(h.patientName, h.started);
    return h;
}

std::string StudyRuns::showImported(std::vector<reports::CurvePoint> points) {
    // The passes show nothing on their way: the page draws the curve once, the combined chart not at all.
    importing_ = true;
    auto imported = reports::importCurve(std::move(points), engine_, at(1).cells);
    importing_ = false;
    if (!imported.error.empty()) {
        return imported.error;
    }
    imported_ = std::move(imported);
    StudyHeader h = headerFor(1, db::nowLocal());
    h.title = QStringLiteral("Новое исследование 1");
    at(1).header = std::move(h);
    emit importShown(1);
    return {};
}

std::optional<qint64> StudyRuns::storeImported(int period, QString* error) {
    auto& a = at(1);
    std::int64_t row = 0;
    const auto result = a.store.storeStudy(period, imported_.blob, imported_.fields, row);
    if (!result.ok) {
        if (error != nullptr) {
            *error = fromUtf8(result.error);
        }
        return std::nullopt;
    }
    const auto study = db::StudyRepository(*context_.database).get(row);
    a.header = headerFor(1, study ? study->DATAI : db::nowLocal());
    emit titleChanged(1);
    emit context_.window.studyWritten(row);
    return row;
}

void StudyRuns::retryUnstored() {
    bool waiting = false;
    for (int n = 1; n <= 2; ++n) {
        auto& store = at(n).store;
        for (const auto row : store.retryUnstored()) {
            emit context_.window.statusMessage(
                QStringLiteral("Исследование %1 дописано в базу данных: все точки сохранены").arg(row));
            emit context_.window.studyWritten(row);
        }
        if (store.unstoredRows().empty()) {
            // The running study's own failures are its run's to report.
            if (!at(n).run.studyActive()) {
                emit storeProblem(n, QString());
            }
        } else {
            waiting = true;
        }
    }
    if (!waiting) {
        retry_.stop();
    }
}

void StudyRuns::blockActions(bool block) {
    blocked_ = block;
    if (block) {
        unblock_.clear();
        for (const char* name : kBlockedActions) {
            QAction* a = context_.action ? context_.action(name) : nullptr;
            if (a != nullptr && a->isEnabled()) {
                a->setEnabled(false);
                unblock_.push_back(a);
            }
        }
        return;
    }
    for (QAction* a : unblock_) {
        a->setEnabled(true);
    }
    unblock_.clear();
}

QPen StudyRuns::curvePen(int n) const {
    if (n == 2) {
        return curvePen2_;
    }
    return charts::settingsPen(context_.settings.conf, "Chart_1", "Series1");
}

QColor StudyRuns::pointColour(int n) const {
    return charts::colourOf(context_.settings.conf.value(n == 1 ? "Chart_1" : "Chart_2", "Color_DotSeries1"));
}

void StudyRuns::setCurvePen(int n, const QPen& pen) {
    if (n == 2) {
        curvePen2_ = pen;
    } else {
        charts::setSettingsPen(context_.settings.conf, "Chart_1", "Series1", pen);
    }
    emit pensChanged(n);
}

void StudyRuns::setPointColour(int n, const QColor& colour) {
    context_.settings.conf.set(n == 1 ? "Chart_1" : "Chart_2", "Color_DotSeries1",
                               charts::colourValue(colour));
    emit pensChanged(n);
}

}  // namespace torvel::app
