// Sends the studies of the database's LIS queue to the laboratory information system,
// one at a time, and answers patient look-ups. It never blocks the thread it runs on:
// every wait is a timer or a socket signal. The settings' attachment (curve or report) comes
// from the maker the program sets: drawing needs the window's charts, which this layer has not.
// HL7 carries it as an ED result; ASTM messages carry the results only.
#pragma once

#include <QObject>
#include <QString>
#include <QVector>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "core/lis_settings.h"
#include "core/names_table.h"
#include "lis/lis_study.h"

namespace torvel::db {
class Database;
}

namespace torvel::session {

// The queue as the status bar shows it.
struct LisQueueState {
    int sent = 0;
    int waiting = 0;
    int failed = 0;     // rejected by the LIS or out of retries: waits for a person
    QString lastError;  // the newest error, empty when none
    friend bool operator==(const LisQueueState&, const LisQueueState&) = default;
};

// One study's place in the queue (its newest version).
enum class LisStudyState { None, Waiting, Sent, Failed };

class LisSender : public QObject {
    Q_OBJECT
  public:
    // `settings` is read again at each attempt (the settings page changes it in place).
    // `workstation` names this program among those that share a server database.
    LisSender(db::Database& database, const LisSettings& settings, QString workstation,
              QObject* parent = nullptr);
    ~LisSender() override;

    // Starts draining the queue while the link is enabled; stop() ends the link.
    void start();
    void stop();
    // The settings changed: the link is opened again with them.
    void settingsChanged();

    // "Отправить в ЛИС": each study gets a new version in the queue, sent at once.
    void sendStudies(const QVector<qint64>& studyIds);
    // Failed entries wait again, due now.
    void retryFailed();
    // An attempt now instead of at the next due time.
    void drainNow();

    [[nodiscard]] LisQueueState state() const;
    [[nodiscard]] LisStudyState studyState(qint64 studyId) const;

    // The demographics of a case-history number from the LIS; `done` gets the patient, or
    // nothing and a note (in Russian) saying why. Never called back after the sender is gone.
    using LookupDone = std::function<void(std::optional<lis::LisPatient>, QString note)>;
    void lookupPatient(const QString& caseNumber, LookupDone done);

    // The names table the results' codes, names, units and decimals come from (the built-in
    // one until set); it must outlive the sender.
    void setNames(const NamesTable& names);

    // The settings' attachment of a study (the curve as PNG, the printed report as PDF), asked for
    // each message while the settings want one; nothing (or an exception) sends the results alone.
    using AttachmentMaker =
        std::function<std::optional<lis::LisAttachment>(qint64 studyId, LisSettings::Attachment kind)>;
    void setAttachmentMaker(AttachmentMaker maker);

    // The pace of the queue: the first retry's delay (doubling up to the settings' ceiling) and
    // how often the queue is looked at while nothing is due. Tests shorten them.
    struct Timings {
        std::chrono::milliseconds retryBase{5000};
        std::chrono::milliseconds poll{2000};
    };
    void setTimings(const Timings& timings);

  signals:
    // The queue's counts or a study's state changed.
    void stateChanged();

  private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

// This program among the workstations of one database: the host's name and the program folder.
[[nodiscard]] QString lisWorkstationName(const QString& programFolder);

}  // namespace torvel::session
