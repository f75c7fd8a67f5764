#include "db/schema.h"

#include <QSqlQuery>

#include "db/database.h"
#include "db/patients.h"

namespace torvel::db {

namespace {

QString indicatorColumns(const QString& suffix, const QString& type) {
    QStringList cols;
    for (int k = 1; k <= 20; ++k) {
        cols << QStringLiteral("D%1%2 %3").arg(k, 2, 10, QLatin1Char('0')).arg(suffix, type);
    }
    return cols.join(QStringLiteral(", "));
}

QString normColumns() {
    QStringList cols;
    for (int k = 1; k <= 20; ++k) {
        const QString d = QStringLiteral("D%1").arg(k, 2, 10, QLatin1Char('0'));
        cols << d + QStringLiteral("min REAL") << d + QStringLiteral("max REAL");
    }
    for (int k = 1; k <= 20; ++k) {
        cols << QStringLiteral("D%1norm REAL").arg(k, 2, 10, QLatin1Char('0'));
    }
    return cols.join(QStringLiteral(", "));
}

QString widthCheck(const char* column, int width) {
    return QStringLiteral("CHECK (%1 IS NULL OR length(%1) <= %2)").arg(QLatin1String(column)).arg(width);
}

// The list sorted by a name: the key, then NN (an index entry carries the rowid, which is NN).
void createNameKeyIndexes(const Database& db) {
    for (const char* column : {"F", "I", "O"}) {
        db.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS patients_%1_key ON patients (%2_KEY)")
                    .arg(QString::fromLatin1(column).toLower(), QLatin1String(column)));
    }
}

}  // namespace

const QStringList& requiredPatientColumns() {
    static const QStringList cols = {"F", "I", "O", "DATAR", "SEX", "NIB", "ND1", "ND2", "INF"};
    return cols;
}

const QStringList& requiredStudyColumns() {
    static const QStringList cols = [] {
        QStringList c = {"DATAI", "LABDATA", "KP"};
        for (int k = 1; k <= 20; ++k) {
            c << QStringLiteral("D%1").arg(k, 2, 10, QLatin1Char('0'));
        }
        return c;
    }();
    return cols;
}

QString indicatorColumnList() {
    QStringList c = requiredStudyColumns().mid(3);
    return c.join(QStringLiteral(", "));
}

void createSchema(const Database& db) {
    QStringList checks;
    for (const auto& w : kPatientTextWidths) {
        checks << widthCheck(w.column, w.width);
    }
    const QStringList ddl = {
        // F_KEY, I_KEY, O_KEY: the names' sort keys (see nameSortKey), kept by the data layer.
        QStringLiteral("CREATE TABLE patients (NN INTEGER PRIMARY KEY AUTOINCREMENT, F TEXT, I TEXT, O TEXT, "
                       "DATAR TEXT, SEX INTEGER NOT NULL, NIB TEXT, ND1 TEXT, ND2 TEXT, INF BLOB, "
                       "F_KEY TEXT, I_KEY TEXT, O_KEY TEXT, %1)")
            .arg(checks.join(QStringLiteral(", "))),
        // ID is the saved position of a study row: stable across copies and vacuums.
        QStringLiteral("CREATE TABLE labdata (ID INTEGER PRIMARY KEY AUTOINCREMENT, NN INTEGER, DATAI TEXT, "
                       "LABDATA BLOB, KP INTEGER, %1)")
            .arg(indicatorColumns(QString(), QStringLiteral("REAL"))),
        QStringLiteral("CREATE TABLE period (KP INTEGER, NP TEXT)"),
        QStringLiteral("CREATE TABLE norma (AGE INTEGER, SEX INTEGER NOT NULL, LABDATANORM BLOB, %1)")
            .arg(normColumns()),
        QStringLiteral("CREATE TABLE classMKB (CODE INTEGER, CLASS TEXT)"),
        QStringLiteral("CREATE TABLE SubClass (CODE INTEGER, MKB TEXT, CODE_CLASS INTEGER)"),
        QStringLiteral("CREATE TABLE mkb (CODE INTEGER, MKB TEXT, CODE_CLASS INTEGER, CODE_RUB INTEGER)"),
        QStringLiteral("CREATE TABLE _mkb (CODE INTEGER, MKB TEXT, CODE_D TEXT, CODE_CLASS INTEGER, "
                       "CODE_RUB INTEGER, CODE_MKB INTEGER)"),
        // Studies of a patient in time order; the merge's match on (NN, DATAI).
        QStringLiteral("CREATE INDEX labdata_nn_datai ON labdata (NN, DATAI)"),
        // Each sortable column of the patient list; (F, I, O, DATAR) also serves the merge's match.
        QStringLiteral("CREATE INDEX patients_fio_datar ON patients (F, I, O, DATAR)"),
        QStringLiteral("CREATE INDEX patients_datar ON patients (DATAR)"),
        QStringLiteral("CREATE INDEX patients_nib ON patients (NIB)"),
        QStringLiteral("CREATE INDEX patients_nd1 ON patients (ND1)"),
        QStringLiteral("CREATE INDEX patients_nd2 ON patients (ND2)"),
        QStringLiteral("CREATE INDEX mkb_code_d ON _mkb (CODE_D)"),
        QStringLiteral("CREATE INDEX mkb_name ON _mkb (MKB)"),
        QStringLiteral("CREATE INDEX period_kp ON period (KP)"),
        QStringLiteral("CREATE INDEX norma_age_sex ON norma (AGE, SEX)"),
    };
    for (const auto& sql : ddl) {
        db.exec(sql);
    }
    createNameKeyIndexes(db);
}

void upgradeSchema(const Database& db, int fromVersion) {
    // Version 0 is the schema before it carried a number: the tables of version 1.
    if (fromVersion < 2) {
        // Names sort by keys in Russian alphabetical order instead of by their raw text.
        QStringList present;
        QSqlQuery info = db.prepare(QStringLiteral("PRAGMA table_info(patients)"));
        Database::run(info, "Обновление базы данных");
        while (info.next()) {
            present << info.value(1).toString();
        }
        for (const char* column : {"F_KEY", "I_KEY", "O_KEY"}) {
            if (!present.contains(QLatin1String(column))) {
                db.exec(QStringLiteral("ALTER TABLE patients ADD COLUMN %1 TEXT").arg(QLatin1String(column)));
            }
        }
        QSqlQuery rows = db.prepare(QStringLiteral("SELECT NN, F, I, O FROM patients"));
        Database::run(rows, "Обновление базы данных");
        QSqlQuery keys =
            db.prepare(QStringLiteral("UPDATE patients SET F_KEY = ?, I_KEY = ?, O_KEY = ? WHERE NN = ?"));
        while (rows.next()) {
            for (int c = 1; c <= 3; ++c) {
                keys.bindValue(c - 1, nameSortKey(rows.value(c).toString()));
            }
            keys.bindValue(3, rows.value(0));
            Database::run(keys, "Обновление базы данных");
        }
        for (const char* index : {"patients_f", "patients_i", "patients_o"}) {
            db.exec(QStringLiteral("DROP INDEX IF EXISTS %1").arg(QLatin1String(index)));
        }
        createNameKeyIndexes(db);
    }
}

bool isEmptyDatabase(const Database& db) {
    return db.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table'")).toInt() == 0;
}

QString missingStructure(const Database& db) {
    for (const char* table :
         {"patients", "labdata", "period", "norma", "classMKB", "SubClass", "mkb", "_mkb"}) {
        QSqlQuery q =
            db.prepare(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='table' AND name=?"));
        q.addBindValue(QString::fromLatin1(table));
        Database::run(q, "Проверка структуры базы");
        if (!q.next() || q.value(0).toInt() == 0) {
            return QStringLiteral("таблицы %1").arg(QLatin1String(table));
        }
    }
    return {};
}

}  // namespace torvel::db
