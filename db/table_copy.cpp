#include "db/table_copy.h"

#include <QSqlQuery>
#include <QStringList>

#include "db/database.h"
#include "db/schema.h"

namespace torvel::db {

namespace {

// Tables whose rows carry their own number; the others keep SQLite's rowid order.
bool hasOwnKey(const QString& table) {
    return table == QLatin1String("patients") || table == QLatin1String("labdata") ||
           table == QLatin1String("lisqueue");
}

// The columns both sides have, named as the side that keeps their case names them.
QStringList copiedColumns(const Database& from, const Database& to, const QString& table) {
    const bool fromFolds = from.dialect().foldsNamesToLowerCase();
    const Database& file = fromFolds ? to : from;
    const Database& other = fromFolds ? from : to;
    const QStringList theirs = tableColumns(other, table);
    QStringList columns;
    if (!hasOwnKey(table)) {
        columns << QStringLiteral("rowid");
    }
    for (const QString& c : tableColumns(file, table)) {
        if (c.compare(QLatin1String("rowid"), Qt::CaseInsensitive) != 0 &&
            theirs.contains(c, Qt::CaseInsensitive)) {
            columns << c;
        }
    }
    return columns;
}

// SQLite hands an empty blob over as a null byte array, which a server driver
// would store as NULL: an empty curve stays an empty curve.
QVariant copiedValue(QVariant v) {
    if (!v.isNull() && v.typeId() == QMetaType::QByteArray && v.toByteArray().isNull()) {
        v = QByteArray("", 0);
    }
    return v;
}

}  // namespace

void copyAllRows(const Database& from, const Database& to, const CopyProgress& progress) {
    long long total = 0;
    // A source of an older version lacks the newer tables (the LIS queue): those end up empty.
    QStringList tables;
    for (const QString& table : tableNames()) {
        if (!tableColumns(from, table).isEmpty()) {
            tables << table;
        } else {
            to.exec(QStringLiteral("DELETE FROM %1").arg(table));
        }
    }
    if (progress) {
        for (const QString& table : tables) {
            total += from.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(table)).toLongLong();
        }
    }
    long long done = 0;
    for (const QString& table : tables) {
        const QStringList columns = copiedColumns(from, to, table);
        const QString list = columns.join(QStringLiteral(", "));
        to.exec(QStringLiteral("DELETE FROM %1").arg(table));
        QSqlQuery rows =
            from.prepare(QStringLiteral("SELECT %1 FROM %2 ORDER BY %3").arg(list, table, columns.first()));
        Database::run(rows, "Чтение базы данных для копирования");
        QStringList marks;
        for (int i = 0; i < columns.size(); ++i) {
            marks << QStringLiteral("?");
        }
        QSqlQuery insert = to.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                          .arg(table, list, marks.join(QStringLiteral(", "))));
        while (rows.next()) {
            for (int i = 0; i < columns.size(); ++i) {
                insert.bindValue(i, copiedValue(rows.value(i)));
            }
            Database::run(insert, "Не удалось скопировать строку базы данных");
            if (progress && (++done % 200 == 0 || done == total)) {
                progress(done, total);
            }
        }
        if (const QString sql = to.dialect().continueNumbering(table, columns.first()); !sql.isEmpty()) {
            to.exec(sql);
        }
    }
    // A source of an older version is read as it is, never upgraded: what the
    // newer schema derives from its rows (the name keys) is made in the copy.
    if (const int version = readSchemaVersion(from); version < kSchemaVersion) {
        upgradeSchema(to, version);
    }
    if (progress) {
        progress(total, total);
    }
}

void lockPatientsAndStudies(const Database& db) {
    if (const QString sql = db.dialect().lockPatientsAndStudies(); !sql.isEmpty()) {
        db.exec(sql);
    }
}

}  // namespace torvel::db
