#include "db/classifier.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <QSqlQuery>
#include <QStringConverter>

#include <algorithm>
#include <string>

#include "core/cp1251.h"
#include "core/safe_file.h"
#include "db/database.h"

namespace torvel::db {

namespace {

// The whole disease classifier is a few megabytes; past this it is not one.
constexpr std::size_t kMaxClassifierBytes = 64u << 20;

// Splits CSV text into records of fields; quoted fields may hold commas,
// doubled quotes and line breaks.
QVector<QStringList> splitCsv(const QString& text, QString& error) {
    QVector<QStringList> records;
    QStringList fields;
    QString field;
    bool quoted = false;
    bool fieldStarted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"') {
                if (i + 1 < text.size() && text[i + 1] == u'"') {
                    field += u'"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
        } else if (c == u'"' && field.isEmpty()) {
            quoted = true;
            fieldStarted = true;
        } else if (c == u',') {
            fields << field;
            field.clear();
            fieldStarted = true;
        } else if (c == u'\n' || c == u'\r') {
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
                ++i;
            }
            if (fieldStarted || !field.isEmpty() || !fields.isEmpty()) {
                fields << field;
                records << fields;
            }
            fields.clear();
            field.clear();
            fieldStarted = false;
        } else {
            field += c;
            fieldStarted = true;
        }
    }
    if (quoted) {
        error = QStringLiteral("незакрытые кавычки в конце файла");
    }
    if (fieldStarted || !field.isEmpty() || !fields.isEmpty()) {
        fields << field;
        records << fields;
    }
    return records;
}

int countRows(const Database& db, const char* table) {
    return db.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(table))).toInt();
}

}  // namespace

ClassifierCsv parseClassifierCsv(const QString& text) {
    ClassifierCsv out;
    QString csvError;
    auto records = splitCsv(text, csvError);
    if (!csvError.isEmpty()) {
        out.error = csvError;
        return out;
    }
    if (!records.isEmpty() &&
        records.front().value(0).trimmed().compare(QStringLiteral("level"), Qt::CaseInsensitive) == 0) {
        records.removeFirst();
    }
    QHash<QString, int> levelOfCode;  // numeric codes of levels 0..2
    QSet<QString> diseaseCodes;
    int record = 0;
    for (const auto& r : records) {
        ++record;
        const auto fail = [&](const QString& why) {
            out.error = QStringLiteral("запись %1: %2").arg(record).arg(why);
            out.entries.clear();
        };
        if (r.size() != 4) {
            fail(
                QStringLiteral("нужно 4 поля (уровень, код, название, код родителя), а их %1").arg(r.size()));
            return out;
        }
        ClassifierEntry e;
        bool ok = false;
        e.level = r[0].trimmed().toInt(&ok);
        e.code = r[1].trimmed();
        e.name = r[2].trimmed();
        e.parentCode = r[3].trimmed();
        if (!ok || e.level < 0 || e.level > 3) {
            fail(QStringLiteral("уровень должен быть от 0 до 3: \"%1\"").arg(r[0]));
            return out;
        }
        if (e.name.isEmpty() || e.code.isEmpty()) {
            fail(QStringLiteral("пустой код или название"));
            return out;
        }
        if (e.level < 3) {
            const int code = e.code.toInt(&ok);
            if (!ok || code <= 0) {
                fail(QStringLiteral("код уровня %1 должен быть целым числом больше 0: \"%2\"")
                         .arg(e.level)
                         .arg(e.code));
                return out;
            }
            if (levelOfCode.contains(e.code)) {
                fail(QStringLiteral("код %1 повторяется").arg(e.code));
                return out;
            }
            levelOfCode.insert(e.code, e.level);
        } else {
            if (e.code.size() > 13) {
                fail(QStringLiteral("код заболевания длиннее 13 символов: %1").arg(e.code));
                return out;
            }
            if (diseaseCodes.contains(e.code)) {
                fail(QStringLiteral("код заболевания %1 повторяется").arg(e.code));
                return out;
            }
            diseaseCodes.insert(e.code);
        }
        if ((e.level == 0) != e.parentCode.isEmpty()) {
            fail(e.level == 0 ? QStringLiteral("у класса не должно быть родителя")
                              : QStringLiteral("не указан код родителя"));
            return out;
        }
        out.entries << e;
    }
    record = 0;
    for (const auto& e : out.entries) {
        ++record;
        if (e.level > 0 && levelOfCode.value(e.parentCode, -1) != e.level - 1) {
            out.error = QStringLiteral("запись %1: нет родителя %2 уровня %3")
                            .arg(record)
                            .arg(e.parentCode)
                            .arg(e.level - 1);
            out.entries.clear();
            return out;
        }
    }
    if (diseaseCodes.isEmpty()) {
        out.error = QStringLiteral("в файле нет ни одного заболевания");
        out.entries.clear();
    }
    return out;
}

void writeClassifier(const Database& db, const QVector<ClassifierEntry>& entries) {
    for (const char* table : {"classMKB", "SubClass", "mkb", "_mkb"}) {
        db.exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
    }
    QHash<QString, const ClassifierEntry*> byCode;
    for (const auto& e : entries) {
        if (e.level < 3) {
            byCode.insert(e.code, &e);
        }
    }
    QSqlQuery classes = db.prepare(QStringLiteral("INSERT INTO classMKB (CODE, CLASS) VALUES (?, ?)"));
    QSqlQuery blocks =
        db.prepare(QStringLiteral("INSERT INTO SubClass (CODE, MKB, CODE_CLASS) VALUES (?, ?, ?)"));
    QSqlQuery categories =
        db.prepare(QStringLiteral("INSERT INTO mkb (CODE, MKB, CODE_CLASS, CODE_RUB) VALUES (?, ?, ?, ?)"));
    QSqlQuery diseases = db.prepare(QStringLiteral(
        "INSERT INTO _mkb (CODE, MKB, CODE_D, CODE_CLASS, CODE_RUB, CODE_MKB) VALUES (?, ?, ?, ?, ?, ?)"));
    // Disease rows get numbers after every number of the upper levels, so that
    // no number stands on two levels.
    int nextDisease = 1;
    for (const auto& e : entries) {
        if (e.level < 3) {
            nextDisease = std::max(nextDisease, e.code.toInt() + 1);
        }
    }
    for (const auto& e : entries) {
        const auto parentOf = [&](const QString& code) { return byCode.value(code)->parentCode; };
        switch (e.level) {
            case 0:
                classes.addBindValue(e.code.toInt());
                classes.addBindValue(e.name);
                Database::run(classes, "Запись классификатора");
                break;
            case 1:
                blocks.addBindValue(e.code.toInt());
                blocks.addBindValue(e.name);
                blocks.addBindValue(e.parentCode.toInt());
                Database::run(blocks, "Запись классификатора");
                break;
            case 2:
                categories.addBindValue(e.code.toInt());
                categories.addBindValue(e.name);
                categories.addBindValue(parentOf(e.parentCode).toInt());
                categories.addBindValue(e.parentCode.toInt());
                Database::run(categories, "Запись классификатора");
                break;
            default: {
                const QString rub = parentOf(e.parentCode);
                diseases.addBindValue(nextDisease++);
                diseases.addBindValue(e.name);
                diseases.addBindValue(e.code);
                diseases.addBindValue(parentOf(rub).toInt());
                diseases.addBindValue(rub.toInt());
                diseases.addBindValue(e.parentCode.toInt());
                Database::run(diseases, "Запись классификатора");
            }
        }
    }
}

ClassifierCounts importClassifierFile(const Database& db, const QString& file) {
    // A device or a FIFO is refused before it is opened; a file past the limit is not read on.
    const FileRead read = readFileLimited(QFile::encodeName(file).toStdString(), kMaxClassifierBytes);
    if (!read.ok()) {
        throw DbError(QStringLiteral("Файл классификатора не загружен: %1. Классификатор не изменён.")
                          .arg(QString::fromStdString(read.error)));
    }
    const std::string& raw = read.bytes;
    const QString text = QString::fromStdString(isValidUtf8(raw) ? raw : cp1251ToUtf8(raw));
    const auto parsed = parseClassifierCsv(text);
    if (!parsed.error.isEmpty()) {
        throw DbError(QStringLiteral("Файл классификатора %1 не загружен (%2). Классификатор не изменён.")
                          .arg(file, parsed.error));
    }
    Database::Transaction t(db);
    writeClassifier(db, parsed.entries);
    t.commit();
    return classifierCounts(db);
}

ClassifierCounts classifierCounts(const Database& db) {
    return {countRows(db, "classMKB"), countRows(db, "SubClass"), countRows(db, "mkb"),
            countRows(db, "_mkb")};
}

namespace {

QVector<ClassifierNode> nodes(const Database& db, const QString& sql, const QVariantList& binds,
                              bool disease) {
    QSqlQuery q = db.prepare(sql);
    for (const auto& b : binds) {
        q.addBindValue(b);
    }
    Database::run(q, "Чтение классификатора");
    QVector<ClassifierNode> out;
    while (q.next()) {
        out << ClassifierNode{q.value(0).toInt(), textFromDb(q.value(1)),
                              disease ? textFromDb(q.value(2)) : QString()};
    }
    return out;
}

}  // namespace

QVector<ClassifierNode> classifierClasses(const Database& db) {
    return nodes(db, QStringLiteral("SELECT CODE, CLASS FROM classMKB ORDER BY rowid"), {}, false);
}

QVector<ClassifierNode> classifierBlocks(const Database& db, int classCode) {
    return nodes(db, QStringLiteral("SELECT CODE, MKB FROM SubClass WHERE CODE_CLASS = ? ORDER BY rowid"),
                 {classCode}, false);
}

QVector<ClassifierNode> classifierCategories(const Database& db, int classCode, int blockCode) {
    return nodes(
        db, QStringLiteral("SELECT CODE, MKB FROM mkb WHERE CODE_CLASS = ? AND CODE_RUB = ? ORDER BY rowid"),
        {classCode, blockCode}, false);
}

QVector<ClassifierNode> classifierDiseases(const Database& db, int classCode, int blockCode,
                                           int categoryCode) {
    return nodes(
        db,
        QStringLiteral("SELECT CODE, MKB, CODE_D FROM _mkb WHERE CODE_CLASS = ? AND CODE_RUB = ? AND "
                       "CODE_MKB = ? ORDER BY rowid"),
        {classCode, blockCode, categoryCode}, true);
}

namespace {

constexpr const char* kDiseaseColumns = "SELECT CODE, MKB, CODE_D, CODE_CLASS, CODE_RUB, CODE_MKB FROM _mkb";

ClassifierDisease diseaseFromRow(const QSqlQuery& q) {
    return {q.value(0).toInt(), textFromDb(q.value(1)), textFromDb(q.value(2)),
            q.value(3).toInt(), q.value(4).toInt(),     q.value(5).toInt()};
}

// The form texts are compared in: lower case, ё as е, a comma as a point.
QString searchForm(const QString& text) {
    QString s = text.toLower();
    s.replace(QChar(u'ё'), QChar(u'е'));
    s.replace(QLatin1Char(','), QLatin1Char('.'));
    return s;
}

}  // namespace

QVector<ClassifierDisease> classifierDiseaseIndex(const Database& db) {
    QSqlQuery q = db.prepare(QString::fromLatin1(kDiseaseColumns) + QStringLiteral(" ORDER BY rowid"));
    Database::run(q, "Чтение классификатора");
    QVector<ClassifierDisease> out;
    while (q.next()) {
        out << diseaseFromRow(q);
    }
    return out;
}

std::optional<ClassifierDisease> classifierDisease(const Database& db, const QString& code) {
    QSqlQuery q = db.prepare(QString::fromLatin1(kDiseaseColumns) +
                             QStringLiteral(" WHERE CODE_D = ? ORDER BY rowid LIMIT 1"));
    q.addBindValue(code);
    Database::run(q, "Чтение классификатора");
    if (!q.next() || q.value(0).toInt() == 0) {
        return std::nullopt;
    }
    return diseaseFromRow(q);
}

QVector<ClassifierDisease> findDiseases(const QVector<ClassifierDisease>& diseases, const QString& query) {
    const QString wanted = searchForm(query.simplified());
    if (wanted.isEmpty()) {
        return {};
    }
    const QStringList words = wanted.split(QLatin1Char(' '));
    QVector<ClassifierDisease> byCode;
    QVector<ClassifierDisease> byName;
    for (const auto& d : diseases) {
        if (searchForm(d.diseaseCode).startsWith(wanted)) {
            byCode << d;
            continue;
        }
        const QString name = searchForm(d.name);
        if (std::all_of(words.begin(), words.end(), [&](const QString& w) { return name.contains(w); })) {
            byName << d;
        }
    }
    return byCode + byName;
}

QString diseaseName(const Database& db, const QString& code) {
    QSqlQuery q = db.prepare(QStringLiteral("SELECT MKB FROM _mkb WHERE CODE_D = ? ORDER BY rowid LIMIT 1"));
    q.addBindValue(code);
    Database::run(q, "Поиск заболевания");
    return q.next() ? textFromDb(q.value(0)) : QString();
}

QString periodText(const Database& db, int kp) {
    QSqlQuery q = db.prepare(QStringLiteral("SELECT NP FROM period WHERE KP = ? ORDER BY rowid LIMIT 1"));
    q.addBindValue(kp);
    Database::run(q, "Поиск периода");
    return q.next() ? textFromDb(q.value(0)) : QString();
}

int periodCount(const Database& db) {
    return db.scalar(QStringLiteral("SELECT count(*) FROM period")).toInt();
}

}  // namespace torvel::db
