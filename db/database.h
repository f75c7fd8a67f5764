// The open database: the embedded SQLite file or a PostgreSQL server shared by
// several workstations, reached through Qt Sql with the same statements.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "db/address.h"
#include "db/dialect.h"

namespace torvel::db {

// A database failure, with a message for the user (in Russian).
class DbError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
    explicit DbError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

class Database {
  public:
    enum class Mode { CreateIfMissing, OpenExisting, ReadOnly };

    // Opens (and with CreateIfMissing creates and seeds) the database: a file, or
    // a server database (created and seeded when it has none of our tables).
    // Throws DbError when it cannot be opened or is not one of ours.
    static std::unique_ptr<Database> open(const DatabaseAddress& address, Mode mode = Mode::CreateIfMissing);
    static std::unique_ptr<Database> open(const QString& file, Mode mode = Mode::CreateIfMissing) {
        return open(DatabaseAddress::sqlite(file), mode);
    }
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    [[nodiscard]] const DatabaseAddress& address() const { return address_; }
    // Only where the back-ends work differently (a file copy or a server snapshot,
    // change notices); what they merely spell differently is the dialect's.
    [[nodiscard]] bool isServer() const { return address_.isServer(); }
    [[nodiscard]] const Dialect& dialect() const { return *dialect_; }
    // The SQLite file; empty for a server database.
    [[nodiscard]] const QString& fileName() const { return address_.file; }
    // How long a write waits for another program's lock before it fails.
    void setBusyTimeout(int milliseconds) const;
    // After a failed statement: a server connection that is gone (the server
    // restarted, the connection was ended) is opened again, with its session
    // settings and the cached statements. Attempts that fail are spaced out,
    // from one second up to half a minute; the first one after a working spell
    // is made at once. True when a new connection is open: statements prepared
    // on the old one must be prepared again. A file database never needs it.
    [[nodiscard]] bool reconnect() const;
    [[nodiscard]] QSqlDatabase connection() const;
    // Whether a commit waits until it is on disk (the default); off only for
    // work that can be done again after a power cut.
    void setDurableCommits(bool durable) const;

    // A prepared statement; throws DbError when it does not compile.
    [[nodiscard]] QSqlQuery prepare(const QString& sql) const;
    // The same statement prepared once per connection, for statements run many
    // times in a row (a server prepares on its side: one round trip fewer each
    // time). Not for a statement whose rows are still being read when it runs again.
    [[nodiscard]] QSqlQuery& cached(const QString& sql) const;
    // Runs a prepared statement; throws DbError with `what` when it fails.
    static void run(QSqlQuery& query, const char* what);
    // Runs one statement without parameters.
    void exec(const QString& sql) const;
    // First column of the first row of a query without parameters.
    [[nodiscard]] QVariant scalar(const QString& sql) const;

    // What the database takes: the file with its write-ahead log (which holds the
    // newest pages until a checkpoint), or the server database.
    [[nodiscard]] qint64 storedBytes() const;
    // The file's own consistency check ("ok" when sound); empty for a server database.
    [[nodiscard]] QString integrityCheck() const;
    // The server process of this connection, as the change notices name their
    // writer; empty for a file. Read anew after a reconnect.
    [[nodiscard]] QString serverProcess() const;

    // One transaction; rolled back unless committed.
    class Transaction {
      public:
        explicit Transaction(const Database& db);
        ~Transaction();
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;
        void commit();

      private:
        const Database& db_;
        bool done_ = false;
    };

  private:
    Database(DatabaseAddress address, QString connectionName);
    static void openSqlite(Database& db, Mode mode);
    static void openPostgres(Database& db, Mode mode);
    // Creates, checks or upgrades the schema once the connection is open.
    void prepareSchema(bool fresh, int version, Mode mode) const;
    // What a server session is told after each connect.
    void setUpServerSession() const;
    [[nodiscard]] bool serverAnswers() const;

    DatabaseAddress address_;
    std::unique_ptr<const Dialect> dialect_;
    QString connectionName_;
    Mode mode_ = Mode::CreateIfMissing;
    mutable std::map<QString, QSqlQuery> cache_;  // nodes stay put: callers hold references
    mutable int busyTimeoutMs_ = 5000;
    mutable bool durable_ = true;
    mutable int failedReconnects_ = 0;
    mutable QDeadlineTimer nextReconnect_;
};

// The schema version this program writes (PRAGMA user_version; a version table on a server).
inline constexpr int kSchemaVersion = 3;
// The server channel that tells that patients or studies changed; the payload is
// "<table> <backend pid of the writing connection>".
inline constexpr const char* kChangesChannel = "torvel_changes";
// The refusal of a database written by a newer program; `where` names it.
[[nodiscard]] DbError newerSchemaError(const QString& where, int version);

// What went wrong, in the user's words: a busy, read-only or full database is
// named as such rather than shown as the driver's text alone.
[[nodiscard]] QString describeSqlError(const QSqlError& error);

// Dates and times are stored as "yyyy-MM-dd HH:mm:ss" text, local time without a zone.
[[nodiscard]] QVariant toDb(const QDateTime& dt);
[[nodiscard]] QDateTime dateTimeFromDb(const QVariant& v);
// A date as our files or other programs write it ("yyyy-MM-dd HH:mm:ss", with a T,
// with fractional seconds, "dd.MM.yyyy[ HH:mm:ss]"); nothing when it is none of them.
[[nodiscard]] std::optional<QDateTime> dateTimeFromText(const QString& text);
// A null QString / QByteArray / nothing is stored as NULL.
[[nodiscard]] QVariant toDb(const QString& s);
[[nodiscard]] QVariant toDb(const std::optional<QByteArray>& b);
[[nodiscard]] QVariant toDb(const std::optional<double>& d);
[[nodiscard]] std::optional<QByteArray> blobFromDb(const QVariant& v);
[[nodiscard]] std::optional<double> doubleFromDb(const QVariant& v);
[[nodiscard]] QString textFromDb(const QVariant& v);

// Whether a text holds a control character (C0, DEL or C1): one engine ends a text at a
// NUL where another keeps it, and tabs and line breaks split any listing.
[[nodiscard]] bool hasControlCharacter(const QString& text);

// The current local time as stored (whole seconds).
[[nodiscard]] QDateTime nowLocal();

}  // namespace torvel::db
