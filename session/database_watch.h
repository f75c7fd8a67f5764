// Changes that other workstations make to a shared server database: the
// server announces them (patients or studies written), and the lists here are
// read again at once instead of on the next refresh.
#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <memory>

namespace torvel::db {
class Database;
}

namespace torvel::session {

class DatabaseWatch : public QObject {
    Q_OBJECT
  public:
    // Listens on a server database; on a file it never reports anything.
    explicit DatabaseWatch(const db::Database& database, QObject* parent = nullptr);
    ~DatabaseWatch() override;
    DatabaseWatch(const DatabaseWatch&) = delete;
    DatabaseWatch& operator=(const DatabaseWatch&) = delete;
    [[nodiscard]] bool listening() const { return listener_ != nullptr; }
    // Opens the listening connection again when the server dropped it (the
    // timer does this every few seconds); whatever changed meanwhile is
    // reported as a change of every table. True when it reconnected now.
    bool checkConnection();

  signals:
    // Tables ("patients", "labdata") that others changed; a burst of changes
    // comes as one report, at most a few times a second.
    void changedElsewhere(const QSet<QString>& tables);

  private:
    void heard(const QString& payload);
    [[nodiscard]] bool subscribe();

    // A connection of its own: the driver hears notices on a connection only
    // while no statement of it stays prepared, and the data connection keeps
    // its frequent statements prepared.
    std::unique_ptr<db::Database> listener_;
    const db::Database& database_;
    QString ownWriter_;  // the data connection's server process
    QSet<QString> pending_;
    QTimer settle_;
    QTimer check_;
};

// A short name of the database for the status bar; the whole address is its hint.
[[nodiscard]] QString databaseLabel(const db::Database& database);

}  // namespace torvel::session
