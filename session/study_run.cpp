#include "session/study_run.h"

#include <QStringList>

#include "acquisition/study_settings.h"
#include "db/database.h"
#include "session/calibration.h"
#include "session/session_texts.h"
#include "session/study_runs.h"

namespace torvel::session {

namespace {}  // namespace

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

// What the acquisition run shows, passed on as the signals of its StudyRun.
class StudyRun::View final : public acquisition::AcquisitionView {
  public:
    explicit View(StudyRun& run) : run_(run), context_(run.set_.context_) {}

    acquisition::NewStudyDecision askNewStudy() override {
        return run_.set_.hooks_.askNewStudy(run_.analyser_);
    }
    void studyStarted(std::int64_t row) override { run_.onStarted(row); }
    void clearLiveCurve() override { emit run_.liveCleared(); }
    void addLivePoint(double minutes, double value) override { emit run_.livePoint(minutes, value); }
    void setCurrentValue(std::string_view text) override { emit run_.currentValue(fromUtf8(text)); }
    void setInitialValue(std::string_view text) override { emit run_.initialValue(fromUtf8(text)); }
    void clearRunningGrid() override { emit run_.gridCleared(); }
    void pointStored(int index) override {
        emit run_.pointStored(index);
        emit context_.window.studyWritten(run_.acquisition().row());
    }
    void setTimeAxis(int maxMinutes) override { emit run_.timeAxis(maxMinutes); }
    void setComparisonTimeAxis(int maxMinutes) override { emit run_.set_.comparisonAxis(maxMinutes); }
    void controlsChanged(const acquisition::RunControls&) override {
        emit run_.controlsChanged();
        run_.set_.onControlsChanged();
    }
    void setDeviceMissing(bool shown) override { emit run_.deviceMissing(shown); }
    void showError(std::string_view text) override {
        context_.prompts.showError(QString::fromUtf8(texts::kErrorCaption), fromUtf8(text));
    }
    void showStudyEnded(std::string_view text) override {
        context_.prompts.showInformation(QString::fromUtf8(texts::kInfoCaption), fromUtf8(text));
    }
    void stopDeviceTest() override {
        if (Calibration* calibration = context_.calibrationOf(run_.number())) {
            calibration->stopAll();
        }
    }
    void storeFailed(std::string_view reason) override {
        const QString text = QStringLiteral(
                                 "Ошибка записи в базу данных: %1. Исследование продолжается; все "
                                 "точки будут записаны при следующей удачной записи.")
                                 .arg(fromUtf8(reason));
        emit context_.window.statusMessage(text);
        emit run_.storeProblem(text);
    }
    void storeRecovered() override {
        emit context_.window.statusMessage(
            QStringLiteral("Запись в базу данных восстановлена: все точки исследования сохранены"));
        emit run_.storeProblem(QString());
    }
    // The database stayed unwritable to the end: the curve goes into a file beside it, the store keeps
    // it and writes it once the database takes it; until then the page says the row is incomplete.
    void curveNotStored(std::int64_t row, const Blob& blob) override {
        const auto kept = acquisition::io::keepUnstoredCurve(context_.settings.folder().dataDir(), row, blob);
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
        emit run_.storeProblem(text);
        run_.set_.startRetry();
        context_.prompts.showError(QString::fromUtf8(texts::kErrorCaption), text);
    }

  private:
    StudyRun& run_;
    SessionContext& context_;
};

StudyRun::StudyRun(StudyRunSet& set, Analyser analyser, device::SerialLink& port, device::WifiLink* wifi)
    : set_(set),
      analyser_(analyser),
      store_(*set.context_.database, [&set] { return set.context_.patient.nn(); }),
      view_(std::make_unique<View>(*this)),
      sessionPen_{3, colourValueOfRgb(analyser.type().sessionCurveColour), 1} {
    // A finished study goes to the LIS queue in the transaction of its last write.
    store_.setQueueForLis([&set] {
        const LisSettings& lis = set.context_.settings.lis;
        return lis.enabled && lis.autoSend;
    });
    auto& links = set.links_;
    const int digit = analyser_.settingsDigit();
    run_ = std::make_unique<acquisition::AcquisitionRun>(
        analyser_.runConfig(), port, kind().wifi ? wifi : nullptr, links.timers, set.engine_, cells_, store_,
        *view_, links.ui,
        [&set, digit] { return acquisition::studySettingsOf(set.context_.settings.conf, digit); });
    run_->shareComparisonAxis(set.axis_);
    set.engine_.setLiveDisplay(number(), &cells_);
}

StudyRun::~StudyRun() = default;

void StudyRun::start() {
    auto& context = set_.context_;
    if (!context.patient.patient() && !(set_.hooks_.offerPatient && set_.hooks_.offerPatient())) {
        return;  // nothing was opened
    }
    if (set_.links_.preparePort) {
        set_.links_.preparePort(analyser_);
    }
    run_->Start();
}

void StudyRun::pause() {
    run_->Pause();
}

void StudyRun::resume() {
    run_->Resume();
}

void StudyRun::stop() {
    run_->Stop();
}

void StudyRun::onStarted(std::int64_t row) {
    auto& context = set_.context_;
    const auto study = db::StudyRepository(*context.database).get(row);
    header_ = headerFor(study ? study->DATAI : db::nowLocal());
    emit started();
    emit context.window.studyWritten(row);  // the new row counts and is listed before its first point
}

StudyHeader StudyRun::headerFor(const QDateTime& at) {
    auto& context = set_.context_;
    StudyHeader h;
    const auto& patient = context.patient.patient();
    if (patient) {
        h.surname = patient->F;
        h.patientName = QStringList{patient->F, patient->I, patient->O}.join(QLatin1Char(' ')).simplified();
        try {
            h.norm = db::NormRepository(*context.database).forPatient(*patient, at);
        } catch (const std::exception& e) {
            emit context.window.statusMessage(QString::fromUtf8(e.what()));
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
    h.title = QStringLiteral("Новое исследование %1 - [%2 (%3)]").arg(number()).arg(h.patientName, h.started);
    return h;
}

bool StudyRun::retryUnstored() {
    auto& context = set_.context_;
    for (const auto row : store_.retryUnstored()) {
        emit context.window.statusMessage(
            QStringLiteral("Исследование %1 дописано в базу данных: все точки сохранены").arg(row));
        emit context.window.studyWritten(row);
    }
    if (!store_.unstoredRows().empty()) {
        return true;
    }
    // The running study's own failures are its run's to report.
    if (!run_->studyActive()) {
        emit storeProblem(QString());
    }
    return false;
}

StoredPen StudyRun::curvePen() const {
    if (!kind().curvePenStored) {
        return sessionPen_;
    }
    return settingsStoredPen(set_.context_.settings.conf, analyser_.chartSection(), "Series1");
}

long long StudyRun::pointColour() const {
    return set_.context_.settings.conf.value(analyser_.chartSection(), "Color_DotSeries1");
}

void StudyRun::setCurvePen(const StoredPen& pen) {
    if (kind().curvePenStored) {
        setSettingsStoredPen(set_.context_.settings.conf, analyser_.chartSection(), "Series1", pen);
    } else {
        sessionPen_ = pen;
    }
    emit pensChanged();
}

void StudyRun::setPointColour(long long colour) {
    set_.context_.settings.conf.set(analyser_.chartSection(), "Color_DotSeries1", colour);
    emit pensChanged();
}

}  // namespace torvel::session
