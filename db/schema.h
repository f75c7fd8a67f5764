// Tables, columns and indexes of the database.
#pragma once

#include <QString>
#include <QStringList>

namespace torvel::db {

class Database;

// Width limits of the patient text columns, in characters.
struct TextWidth {
    const char* column;
    int width;
};
inline constexpr TextWidth kPatientTextWidths[] = {{"F", 20},  {"I", 20},   {"O", 20},
                                                   {"NIB", 9}, {"ND1", 13}, {"ND2", 13}};

// Columns a merge source must have (besides any others).
[[nodiscard]] const QStringList& requiredPatientColumns();  // F I O DATAR SEX NIB ND1 ND2 INF
[[nodiscard]] const QStringList& requiredStudyColumns();    // DATAI LABDATA KP D01..D20

// "D01".."D20" in slot order, as a comma-separated column list.
[[nodiscard]] QString indicatorColumnList();

void createSchema(const Database& db);
// Brings a database of an older schema version up to kSchemaVersion (inside the caller's transaction).
void upgradeSchema(const Database& db, int fromVersion);
// The patient list's indexes in the list's order, where a server database still has them otherwise.
void updateListIndexes(const Database& db);
[[nodiscard]] bool isEmptyDatabase(const Database& db);
// Our tables, in the order a whole-database copy writes them; the LIS queue (schema version 3) last,
// so that the first eight are those of every version.
[[nodiscard]] const QStringList& tableNames();
// The table's columns in their order (a server names them in lower case); empty when there is no such table.
[[nodiscard]] QStringList tableColumns(const Database& db, const QString& table);
// PRAGMA user_version in a file; the schema_version table on a server (0 without one).
[[nodiscard]] int readSchemaVersion(const Database& db);
void writeSchemaVersion(const Database& db, int version);
// What of our tables is missing ("" when nothing).
[[nodiscard]] QString missingStructure(const Database& db);

}  // namespace torvel::db
