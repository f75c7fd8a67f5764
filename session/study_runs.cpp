#include "session/study_runs.h"

#include <stdexcept>

#include "core/calc_settings.h"
#include "db/database.h"
#include "session/session_texts.h"

namespace torvel::session {

namespace {

// Another program's lock is waited for this long at a point; then the study goes on.
constexpr int kStudyBusyTimeoutMs = 2000;
// A study that ended with its row incomplete is written again this often until it goes through.
constexpr int kRetryUnstoredMs = 5000;

template <typename T>
T* at(const std::vector<T*>& links, std::size_t i) {
    return i < links.size() ? links[i] : nullptr;
}

}  // namespace

StudyRunSet::StudyRunSet(SessionContext& context, RunLinks links, RunHooks hooks,
                         const std::vector<Analyser>& analysers)
    : context_(context),
      links_(std::move(links)),
      hooks_(std::move(hooks)),
      engine_([&context] { return indicatorSettingsOf(context.settings.conf); }) {
    context_.database->setBusyTimeout(kStudyBusyTimeoutMs);
    for (std::size_t i = 0; i < analysers.size(); ++i) {
        device::SerialLink* port = at(links_.ports, i);
        if (port == nullptr) {
            throw std::invalid_argument("analyser " + std::to_string(analysers[i].number) + " has no port");
        }
        runs_.push_back(std::make_unique<StudyRun>(*this, analysers[i], *port, at(links_.wifi, i)));
    }
    retry_.setInterval(kRetryUnstoredMs);
    connect(&retry_, &QTimer::timeout, this, &StudyRunSet::retryUnstored);
    engine_.setLabelRefresher([this](int nom) {
        if (StudyRun* run = find(nom); run != nullptr && !importing_) {
            emit run->indicatorsShown();
        }
    });
}

StudyRunSet::~StudyRunSet() = default;

StudyRun& StudyRunSet::run(int n) {
    return *runs_.at(static_cast<std::size_t>(n - 1));
}

const StudyRun& StudyRunSet::run(int n) const {
    return *runs_.at(static_cast<std::size_t>(n - 1));
}

StudyRun* StudyRunSet::find(int n) {
    return n >= 1 && n <= count() ? runs_[static_cast<std::size_t>(n - 1)].get() : nullptr;
}

std::vector<StudyRun*> StudyRunSet::all() const {
    std::vector<StudyRun*> out;
    for (const auto& r : runs_) {
        out.push_back(r.get());
    }
    return out;
}

bool StudyRunSet::anyActive() const {
    for (const auto& r : runs_) {
        if (r->active()) {
            return true;
        }
    }
    return false;
}

void StudyRunSet::onControlsChanged() {
    const bool active = anyActive();
    if (active != blocked_) {
        blocked_ = active;
        if (hooks_.blockActions) {
            hooks_.blockActions(active);
        }
        emit activityChanged(active);
    }
}

std::string StudyRunSet::showImported(std::vector<reports::CurvePoint> points) {
    StudyRun& first = run(1);
    // The passes show nothing on their way: the page draws the curve once, the combined chart not at all.
    importing_ = true;
    auto imported = reports::importCurve(std::move(points), engine_, first.cells_);
    importing_ = false;
    if (!imported.error.empty()) {
        return imported.error;
    }
    imported_ = std::move(imported);
    StudyHeader h = first.headerFor(db::nowLocal());
    h.title = QStringLiteral("Новое исследование %1").arg(first.number());
    first.header_ = std::move(h);
    emit first.importShown();
    return {};
}

std::optional<qint64> StudyRunSet::storeImported(int period, QString* error) {
    StudyRun& first = run(1);
    std::int64_t row = 0;
    const auto result = first.store_.storeStudy(period, imported_.blob, imported_.fields, row);
    if (!result.ok) {
        if (error != nullptr) {
            *error = fromUtf8(result.error);
        }
        return std::nullopt;
    }
    const auto study = db::StudyRepository(*context_.database).get(row);
    first.header_ = first.headerFor(study ? study->DATAI : db::nowLocal());
    emit first.titleChanged();
    emit context_.window.studyWritten(row);
    return row;
}

void StudyRunSet::retryUnstored() {
    bool waiting = false;
    for (const auto& r : runs_) {
        waiting = r->retryUnstored() || waiting;
    }
    if (!waiting) {
        retry_.stop();
    }
}

}  // namespace torvel::session
