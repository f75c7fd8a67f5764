// Where the database lives: the embedded SQLite file of the program folder or
// a PostgreSQL server shared by the laboratory's workstations.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

#include "core/program_folder.h"

namespace torvel::db {

struct DatabaseAddress {
    enum class Kind { SqliteFile, Postgres };
    Kind kind = Kind::SqliteFile;
    QString file;  // SqliteFile
    // Postgres: the password is never part of the address (libpq reads ~/.pgpass or PGPASSFILE).
    QString host;
    int port = 5432;
    QString dbname;
    QString user;
    QStringList options;  // libpq's "key=value" connection options (sslmode and the like)

    [[nodiscard]] static DatabaseAddress sqlite(const QString& file);
    [[nodiscard]] bool isServer() const { return kind == Kind::Postgres; }
    // The address as the user writes it; for a file, its path.
    [[nodiscard]] QString text() const;
};

// "postgresql://user@host:port/dbname?sslmode=require" (or "postgres://") is a server;
// anything else, empty included, is the SQLite file given. Every part is percent-decoded
// and may hold no control character; option values are plain words. Throws DbError for a
// server address that cannot be used (no host or database, a password in it, a bad port),
// showing the address only as shownAddress() does.
[[nodiscard]] DatabaseAddress parseDatabaseAddress(const QString& url, const QString& sqliteFile);

// An address as a message may show it: percent escapes decoded, whatever may be a
// password (in the user part or a password option) replaced by "…", control characters by "?".
[[nodiscard]] QString shownAddress(const QString& url);

// The section and key of Torvel_Conf.ini that hold the address.
inline constexpr const char* kAddressSection = "Database";
inline constexpr const char* kAddressKey = "Url";

// The --db option if given; else TORVEL_DB; else [Database] Url of the folder's
// Torvel_Conf.ini; else the folder's Data/Torvel_Base.db.
[[nodiscard]] DatabaseAddress resolveDatabaseAddress(const std::optional<QString>& option,
                                                     const ProgramFolder& folder);

}  // namespace torvel::db
