#include "session/lis_sender.h"

#include <QDateTime>
#include <QSysInfo>
#include <QTimer>

#include <algorithm>
#include <deque>
#include <utility>

#include "core/backoff.h"
#include "db/lis_queue.h"
#include "device/io/log_categories.h"
#include "device/io/qt_timers.h"
#include "lis/astm.h"
#include "lis/astm_delivery.h"
#include "lis/hl7.h"
#include "lis/hl7_delivery.h"
#include "session/lis_channels.h"
#include "session/lis_study_source.h"
#include "session/lis_texts.h"

namespace torvel::session {

namespace {

using Queue = db::LisQueue;

QString lisText(const std::string& s) {
    return QString::fromStdString(s);
}

lis::Parties lisParties(const LisSettings& s) {
    return {"Torvel", s.facility, s.receivingApplication, s.receivingFacility};
}

lis::LinkOptions lisLinkOptions(const LisSettings& s) {
    return {s.persistent, std::chrono::milliseconds(std::int64_t{s.replySeconds} * 1000)};
}

lis::astm::Charset lisCharset(const LisSettings& s) {
    return s.charset == LisSettings::Charset::Windows1251 ? lis::astm::Charset::Windows1251
                                                          : lis::astm::Charset::Utf8;
}

// What makes another link: the rest is read at each exchange.
bool lisSameLink(const LisSettings& a, const LisSettings& b) {
    return a.protocol == b.protocol && a.host == b.host && a.port == b.port &&
           a.serialDevice == b.serialDevice;
}

}  // namespace

struct LisSender::Impl final : lis::ChannelEvents {
    LisSender& owner;
    db::Database& database;
    const LisSettings& settings;
    QString workstation;
    NamesTable builtInNames;
    const NamesTable* names = &builtInNames;
    AttachmentMaker attachmentMaker;
    Timings timings;
    device::io::QtTimerFactory timers;

    LisSettings linkSettings;  // those the link below was made with
    std::unique_ptr<lis::ByteChannel> channel;
    std::unique_ptr<lis::Hl7Delivery> hl7;  // one of the two, as the protocol says
    std::unique_ptr<lis::AstmDelivery> astm;

    bool running = false;
    std::optional<Queue::Entry> current;  // claimed and on its way
    struct Lookup {
        QString caseNumber;
        LookupDone done;
    };
    std::deque<Lookup> lookups;
    bool lookupActive = false;
    int queryCounter = 0;
    QTimer kick;  // the next look at the queue

    Impl(LisSender& o, db::Database& db, const LisSettings& s, QString ws)
        : owner(o), database(db), settings(s), workstation(std::move(ws)) {
        kick.setSingleShot(true);
        QObject::connect(&kick, &QTimer::timeout, &owner, [this] { drain(); });
    }

    ~Impl() override {
        kick.stop();
        hl7.reset();
        astm.reset();
        channel.reset();
    }

    // --- the link -------------------------------------------------------------------
    void onOpened() override {
        if (hl7) {
            hl7->onOpened();
        } else if (astm) {
            astm->onOpened();
        }
    }
    void onBytes(std::string_view bytes) override {
        if (hl7) {
            hl7->onBytes(bytes);
        } else if (astm) {
            astm->onBytes(bytes);
        }
    }
    void onClosed(const std::string& error) override {
        if (hl7) {
            hl7->onClosed(error);
        } else if (astm) {
            astm->onClosed(error);
        }
    }

    [[nodiscard]] bool busy() const { return current || lookupActive; }

    void ensureLink() {
        if (channel && lisSameLink(linkSettings, settings)) {
            if (hl7) {
                hl7->setOptions(lisLinkOptions(settings));
            } else if (astm) {
                astm->setOptions(lisLinkOptions(settings), lisCharset(settings));
            }
            return;
        }
        dropLink();
        linkSettings = settings;
        channel = makeLisChannel(settings, *this);
        if (settings.protocol == LisSettings::Protocol::Hl7) {
            hl7 = std::make_unique<lis::Hl7Delivery>(*channel, timers, lisLinkOptions(settings));
        } else {
            astm = std::make_unique<lis::AstmDelivery>(*channel, timers, lisLinkOptions(settings),
                                                       lisCharset(settings));
        }
    }

    // Ends the link; the entry on its way is due again at once, a look-up gets its note.
    void dropLink(bool notify = true) {
        if (hl7) {
            hl7->cancel();
        }
        if (astm) {
            astm->cancel();
        }
        hl7.reset();
        astm.reset();
        channel.reset();
        if (current) {
            const auto entry = *std::exchange(current, std::nullopt);
            const auto now = QDateTime::currentDateTimeUtc();
            guarded([&] {
                Queue(database).markFailed(entry.id, QString::fromUtf8(lis_texts::kLinkStopped), now);
            });
            if (notify) {
                emit owner.stateChanged();
            }
        }
        if (lookupActive) {
            lookupActive = false;
            auto lookup = std::move(lookups.front());
            lookups.pop_front();
            lookup.done(std::nullopt, QString::fromUtf8(lis_texts::kLinkStopped));
        }
    }

    // A database error costs this attempt, not the program: it is logged and the queue looked at later.
    template <typename F>
    bool guarded(F&& f) {
        try {
            f();
            return true;
        } catch (const std::exception& e) {
            qCWarning(lcLis) << "LIS queue:" << e.what();
            return false;
        }
    }

    void schedule(std::chrono::milliseconds after) {
        if (!kick.isActive() || kick.remainingTimeAsDuration() > after) {
            kick.start(after);
        }
    }

    [[nodiscard]] std::chrono::seconds lease() const {
        // Well above the longest exchange: an ASTM establishment may be tried six times.
        return std::chrono::seconds(std::max(300, settings.replySeconds * 20));
    }

    // --- the queue ------------------------------------------------------------------
    void drain() {
        if (!settings.enabled) {
            dropLink();
            while (!lookups.empty()) {
                auto lookup = std::move(lookups.front());
                lookups.pop_front();
                lookup.done(std::nullopt, QString::fromUtf8(lis_texts::kLookupOff));
            }
            if (running) {
                schedule(timings.poll);  // the settings page may switch the link on in place
            }
            return;
        }
        if (busy()) {
            return;
        }
        ensureLink();
        if (!lookups.empty()) {
            startLookup();
            return;
        }
        if (!running) {
            return;
        }
        std::optional<Queue::Entry> entry;
        if (!guarded([&] {
                entry = Queue(database).claimNext(workstation, QDateTime::currentDateTimeUtc(), lease());
            })) {
            schedule(timings.poll);
            return;
        }
        if (!entry) {
            schedule(timings.poll);
            return;
        }
        send(*entry);
    }

    void send(const Queue::Entry& entry) {
        current = entry;
        std::optional<lis::LisStudy> study;
        if (!guarded([&] {
                study = loadLisStudy(database, entry.studyId, entry.version, entry.correction,
                                     entry.messageId, *names);
            })) {
            delivered({lis::DeliveryOutcome::Kind::Failed, {}});
            return;
        }
        if (!study) {
            qCInfo(lcLis) << "study" << entry.studyId << "is gone: its entry is set aside";
            delivered({lis::DeliveryOutcome::Kind::Rejected, lis_texts::kStudyGone});
            return;
        }
        if (hl7) {  // ASTM messages carry no attachment: none is made for them
            study->attachment = attachmentOf(entry);
        }
        const auto now = lisDateTime(QDateTime::currentDateTime());
        const auto done = [this](const lis::DeliveryOutcome& o) { delivered(o); };
        qCDebug(lcLis) << "sending" << entry.messageId;
        const bool started =
            hl7 ? hl7->deliver(lis::encodeOru(*study, lisParties(settings), now), study->messageId, done)
                : astm->deliver(lis::astm::encodeRecords(*study, lisParties(settings), now), done);
        if (!started) {  // the link is still busy with something else: the entry waits a moment
            delivered({lis::DeliveryOutcome::Kind::Failed, lis_texts::kLinkBusy});
        }
    }

    // The settings' attachment of the entry's study; nothing (logged) when none can be made.
    std::optional<lis::LisAttachment> attachmentOf(const Queue::Entry& entry) {
        const auto kind = settings.attachment;
        if (kind == LisSettings::Attachment::None) {
            return std::nullopt;
        }
        if (!attachmentMaker) {
            qCInfo(lcLis) << entry.messageId << "goes without its attachment: this program makes none";
            return std::nullopt;
        }
        std::optional<lis::LisAttachment> made;
        try {
            made = attachmentMaker(entry.studyId, kind);
        } catch (const std::exception& e) {
            qCWarning(lcLis) << entry.messageId << "goes without its attachment:" << e.what();
            return std::nullopt;
        }
        if (!made || made->bytes.empty()) {
            qCWarning(lcLis) << entry.messageId << "goes without its attachment: it could not be made";
            return std::nullopt;
        }
        return made;
    }

    void delivered(const lis::DeliveryOutcome& outcome) {
        if (!current) {
            return;
        }
        const auto entry = *std::exchange(current, std::nullopt);
        const auto now = QDateTime::currentDateTimeUtc();
        const QString text = lisText(outcome.text);
        guarded([&] {
            const Queue queue(database);
            switch (outcome.kind) {
                case lis::DeliveryOutcome::Kind::Accepted:
                    queue.markSent(entry.id, now);
                    break;
                case lis::DeliveryOutcome::Kind::Rejected:
                    qCWarning(lcLis) << entry.messageId << "rejected:" << text;
                    queue.markRejected(entry.id, text, now);
                    break;
                case lis::DeliveryOutcome::Kind::Failed: {
                    const auto delay = backoffDelay(entry.attempts, timings.retryBase,
                                                    std::chrono::seconds(settings.retryCeilingSeconds));
                    qCInfo(lcLis) << entry.messageId << "not delivered:" << text << "; again in"
                                  << delay.count() << "ms";
                    queue.markFailed(entry.id, text, now.addMSecs(delay.count()), now);
                    break;
                }
            }
        });
        emit owner.stateChanged();
        // Go on at once while the LIS answers; after a failure give it a moment.
        schedule(outcome.kind == lis::DeliveryOutcome::Kind::Failed ? timings.poll
                                                                    : std::chrono::milliseconds(0));
    }

    // --- patient look-up ------------------------------------------------------------
    void startLookup() {
        lookupActive = true;
        const std::string number = lookups.front().caseNumber.toStdString();
        const auto done = [this](std::optional<lis::LisPatient> patient, const std::string& note) {
            if (!lookupActive) {
                return;
            }
            lookupActive = false;
            auto lookup = std::move(lookups.front());
            lookups.pop_front();
            schedule(std::chrono::milliseconds(0));
            lookup.done(std::move(patient), lisText(note));
        };
        const auto now = lisDateTime(QDateTime::currentDateTime());
        bool started = false;
        if (hl7) {
            const std::string id = "Q" + std::to_string(QDateTime::currentMSecsSinceEpoch()) + "-" +
                                   std::to_string(++queryCounter);
            started =
                hl7->lookup(lis::encodeQbpQ22(number, id, lisParties(settings), now, id), id, number, done);
        } else {
            started = astm->lookup(lis::astm::encodeQuery(number, lisParties(settings), now), number, done);
        }
        if (!started) {
            done(std::nullopt, lis_texts::kLinkBusy);
        }
    }
};

LisSender::LisSender(db::Database& database, const LisSettings& settings, QString workstation,
                     QObject* parent)
    : QObject(parent), d_(std::make_unique<Impl>(*this, database, settings, std::move(workstation))) {}

LisSender::~LisSender() {
    d_->running = false;
    d_->lookups.clear();  // never called back once the sender is gone
    d_->lookupActive = false;
    d_->dropLink(false);
}

void LisSender::start() {
    // What this workstation claimed before it was killed is its own to send again.
    d_->guarded([&] { (void)db::LisQueue(d_->database).releaseClaimsOf(d_->workstation); });
    d_->running = true;
    d_->schedule(std::chrono::milliseconds(0));
}

void LisSender::stop() {
    d_->running = false;
    d_->kick.stop();
    d_->dropLink();
}

void LisSender::settingsChanged() {
    d_->dropLink();
    d_->schedule(std::chrono::milliseconds(0));
}

void LisSender::sendStudies(const QVector<qint64>& studyIds) {
    d_->guarded([&] {
        const db::LisQueue queue(d_->database);
        for (const qint64 id : studyIds) {
            (void)queue.enqueue(id);
        }
    });
    emit stateChanged();
    drainNow();
}

void LisSender::retryFailed() {
    d_->guarded([&] { (void)db::LisQueue(d_->database).retryAll(QDateTime::currentDateTimeUtc()); });
    emit stateChanged();
    drainNow();
}

void LisSender::drainNow() {
    d_->schedule(std::chrono::milliseconds(0));
}

LisQueueState LisSender::state() const {
    LisQueueState s;
    try {
        const auto c = db::LisQueue(d_->database).counts();
        s = {c.sent, c.waiting, c.failed, c.lastError};
    } catch (const std::exception& e) {
        s.lastError = QString::fromUtf8(e.what());  // the queue cannot be read: say why
    }
    return s;
}

LisStudyState LisSender::studyState(qint64 studyId) const {
    std::optional<db::LisQueue::State> state;
    d_->guarded([&] { state = db::LisQueue(d_->database).stateOfStudy(studyId); });
    if (!state) {
        return LisStudyState::None;
    }
    switch (*state) {
        case db::LisQueue::State::Waiting:
            return LisStudyState::Waiting;
        case db::LisQueue::State::Sent:
            return LisStudyState::Sent;
        case db::LisQueue::State::Failed:
            break;
    }
    return LisStudyState::Failed;
}

void LisSender::lookupPatient(const QString& caseNumber, LookupDone done) {
    if (!d_->settings.enabled) {
        done(std::nullopt, QString::fromUtf8(lis_texts::kLookupOff));
        return;
    }
    d_->lookups.push_back({caseNumber, std::move(done)});
    drainNow();
}

void LisSender::setNames(const NamesTable& names) {
    d_->names = &names;
}

void LisSender::setAttachmentMaker(AttachmentMaker maker) {
    d_->attachmentMaker = std::move(maker);
}

void LisSender::setTimings(const Timings& timings) {
    d_->timings = timings;
}

QString lisWorkstationName(const QString& programFolder) {
    return QSysInfo::machineHostName() + QLatin1Char(':') + programFolder;
}

}  // namespace torvel::session
