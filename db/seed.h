// The first content of a new database: periods, norm rows and a sample classifier.
#pragma once

#include <QString>

namespace torvel::db {

class Database;

void seedDatabase(const Database& db);

// The twelve study periods, index 0..11.
[[nodiscard]] const QStringList& periodNames();

// The sample disease classifier, in the import format (level,code,name,parent).
[[nodiscard]] QString sampleClassifierCsv();

}  // namespace torvel::db
