// What the embedded SQLite file and a PostgreSQL server spell differently,
// chosen once when a database opens. The data layer asks its database's
// dialect instead of asking which back-end it is on.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>

namespace torvel::db {

class Database;
struct DatabaseAddress;

// Column types of a back-end. A server table keeps the row order SQLite has
// implicitly in an explicit `rowid` column, so that "ORDER BY rowid" reads alike.
struct ColumnTypes {
    const char* key;  // the row's own number, given by the database
    const char* ref;  // a reference to such a number
    const char* blob;
    const char* real;
    const char* text;   // compared by code point on both back-ends, whatever the server's locale
    const char* rowid;  // leading column of the tables without a key of their own
    // After a sorted list's column in its index: empty values first (SQLite's own
    // order, a server's only when told), then NN (implicit in a SQLite index).
    const char* listTail;
};

class Dialect {
  public:
    virtual ~Dialect() = default;
    // The dialect of the back-end an address names.
    [[nodiscard]] static std::unique_ptr<const Dialect> of(const DatabaseAddress& address);

    [[nodiscard]] virtual const ColumnTypes& types() const = 0;

    // Session settings, each one statement.
    // How long a write waits for another connection's lock before it fails.
    [[nodiscard]] virtual QString busyTimeout(int milliseconds) const = 0;
    // Whether a commit waits until it is on disk.
    [[nodiscard]] virtual QString durableCommits(bool durable) const = 0;

    // The catalogue. The columns of the table bound as the one parameter, in their order.
    [[nodiscard]] virtual QString tableColumnsQuery() const = 0;
    // How many tables the database holds.
    [[nodiscard]] virtual QString tableCountQuery() const = 0;
    // Of the named patient list indexes, those that still sort empty values
    // last (one column: the index name); empty where no index ever did.
    [[nodiscard]] virtual QString staleListIndexesQuery(const QStringList& names) const = 0;
    // Whether names written without quotes come back in lower case.
    [[nodiscard]] virtual bool foldsNamesToLowerCase() const = 0;

    // The schema version: 0 for a database that carries none.
    [[nodiscard]] virtual int readSchemaVersion(const Database& db) const = 0;
    virtual void writeSchemaVersion(const Database& db, int version) const = 0;

    // Statements that follow the tables of a new database.
    [[nodiscard]] virtual QStringList changeNotices() const = 0;
    // After rows came in with their own numbers in `column`, new rows are
    // numbered above them; empty where that is automatic.
    [[nodiscard]] virtual QString continueNumbering(const QString& table, const QString& column) const = 0;
    // Inside a write transaction: no other connection writes patients or
    // studies until it ends; empty where a writer is alone anyway.
    [[nodiscard]] virtual QString lockPatientsAndStudies() const = 0;

    // What the database takes in bytes.
    [[nodiscard]] virtual qint64 storedBytes(const Database& db) const = 0;
    // The stored pages' own consistency check ("ok" when sound); empty where there is none.
    [[nodiscard]] virtual QString integrityCheck(const Database& db) const = 0;
    // The server process of the connection; empty where there is no server.
    [[nodiscard]] virtual QString serverProcess(const Database& db) const = 0;
    // Why a statement cannot run on a connection that is not open.
    [[nodiscard]] virtual QString notConnected() const = 0;
};

}  // namespace torvel::db
