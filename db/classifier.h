// The four-level disease classifier and the small lookups of the study list.
#pragma once

#include <QString>
#include <QVector>

#include <optional>

namespace torvel::db {

class Database;

struct ClassifierEntry {
    int level = 0;  // 0 class, 1 block, 2 category, 3 disease
    QString code;   // levels 0..2: a whole number; level 3: the disease code (CODE_D)
    QString name;
    QString parentCode;  // code of the entry one level up; empty for a class
};

struct ClassifierCsv {
    QVector<ClassifierEntry> entries;
    QString error;  // empty when the file is sound
};

// Parses "level,code,name,parent" lines (RFC 4180 quoting, an optional header
// line). Every entry must have its parent one level up; codes of levels 0..2 are
// whole numbers, unique across those levels; disease codes are unique.
[[nodiscard]] ClassifierCsv parseClassifierCsv(const QString& text);

// Replaces the classifier tables with `entries` (already checked).
void writeClassifier(const Database& db, const QVector<ClassifierEntry>& entries);

// Reads, checks and loads a classifier file in one transaction. Throws DbError
// (the classifier unchanged) on an unreadable, empty or broken file.
struct ClassifierCounts {
    int classes = 0, blocks = 0, categories = 0, diseases = 0;
};
ClassifierCounts importClassifierFile(const Database& db, const QString& file);
[[nodiscard]] ClassifierCounts classifierCounts(const Database& db);

// One node of the classifier tree: its number and its text.
struct ClassifierNode {
    int code = 0;
    QString name;
    QString diseaseCode;  // level 3 only: CODE_D
};
// The four levels, each under its ancestors' numbers, in table order.
[[nodiscard]] QVector<ClassifierNode> classifierClasses(const Database& db);
[[nodiscard]] QVector<ClassifierNode> classifierBlocks(const Database& db, int classCode);
[[nodiscard]] QVector<ClassifierNode> classifierCategories(const Database& db, int classCode, int blockCode);
[[nodiscard]] QVector<ClassifierNode> classifierDiseases(const Database& db, int classCode, int blockCode,
                                                         int categoryCode);

// A disease with the numbers of its class, block and category: where it stands in the tree.
struct ClassifierDisease {
    int code = 0;
    QString name;
    QString diseaseCode;
    int classCode = 0, blockCode = 0, categoryCode = 0;
};
// Every disease, in table order.
[[nodiscard]] QVector<ClassifierDisease> classifierDiseaseIndex(const Database& db);
// The first disease with this CODE_D; nothing when there is none.
[[nodiscard]] std::optional<ClassifierDisease> classifierDisease(const Database& db, const QString& code);
// The diseases a typed query names, in the order given: those whose code starts
// with it, then those whose name holds every word of it. Letter case and Ё/Е do
// not matter, and a code may be typed with a comma for its point.
[[nodiscard]] QVector<ClassifierDisease> findDiseases(const QVector<ClassifierDisease>& diseases,
                                                      const QString& query);

// MKB of the first _mkb row with this CODE_D; empty when there is none.
[[nodiscard]] QString diseaseName(const Database& db, const QString& code);
// NP of the first period row with this KP; empty when there is none.
[[nodiscard]] QString periodText(const Database& db, int kp);
// Rows of the period table.
[[nodiscard]] int periodCount(const Database& db);

}  // namespace torvel::db
