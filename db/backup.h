// Whole-database copies: the copy kept at each login and the user's save-a-copy.
#pragma once

#include <QString>

namespace torvel::db {

class Database;

// Writes a consistent copy of the open database to `target` (through a
// temporary file in the same folder, then a rename, so that `target` is either
// the old file or the whole new copy). A server database is copied into a
// SQLite file of ours, read in one snapshot. Throws DbError when it fails.
void copyDatabase(const Database& db, const QString& target);

// The login copy: Data/Torvel_Base_backup.db beside the database file (none for a server database).
QString backupFileOf(const Database& db);
void loginCopy(const Database& db);

}  // namespace torvel::db
