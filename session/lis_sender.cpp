#include "session/lis_sender.h"

#include <utility>

#include "session/lis_texts.h"

namespace torvel::session {

struct LisSender::Impl {
    db::Database& database;
    const LisSettings& settings;
    QString workstation;
    bool running = false;
};

LisSender::LisSender(db::Database& database, const LisSettings& settings, QString workstation,
                     QObject* parent)
    : QObject(parent), d_(std::make_unique<Impl>(Impl{database, settings, std::move(workstation)})) {}

LisSender::~LisSender() = default;

void LisSender::start() {
    d_->running = true;
}

void LisSender::stop() {
    d_->running = false;
}

void LisSender::settingsChanged() {}

void LisSender::sendStudies(const QVector<qint64>& studyIds) {
    (void)studyIds;
}

void LisSender::retryFailed() {}

void LisSender::drainNow() {}

LisQueueState LisSender::state() const {
    return {};
}

LisStudyState LisSender::studyState(qint64 studyId) const {
    (void)studyId;
    return LisStudyState::None;
}

void LisSender::lookupPatient(const QString& caseNumber, LookupDone done) {
    (void)caseNumber;
    done(std::nullopt, QString::fromUtf8(lis_texts::kLookupOff));
}

}  // namespace torvel::session
