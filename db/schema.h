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
[[nodiscard]] bool isEmptyDatabase(const Database& db);
// What of our tables is missing ("" when nothing).
[[nodiscard]] QString missingStructure(const Database& db);

}  // namespace torvel::db
