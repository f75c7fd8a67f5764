#include "db/schema.h"

#include <QSqlQuery>

#include <utility>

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

QString normColumns(const QString& real) {
    QStringList cols;
    for (int k = 1; k <= 20; ++k) {
        const QString d = QStringLiteral("D%1").arg(k, 2, 10, QLatin1Char('0'));
        cols << d + QStringLiteral("min ") + real << d + QStringLiteral("max ") + real;
    }
    for (int k = 1; k <= 20; ++k) {
        cols << QStringLiteral("D%1norm ").arg(k, 2, 10, QLatin1Char('0')) + real;
    }
    return cols.join(QStringLiteral(", "));
}

QString widthCheck(const char* column, int width) {
    return QStringLiteral("CHECK (%1 IS NULL OR length(%1) <= %2)").arg(QLatin1String(column)).arg(width);
}

// The patient list sorted by each of its columns (names by their keys) reads its
// first rows off one of these, in the list's order. (F, I, O, DATAR) below also
// serves the merge's match.
constexpr std::pair<const char*, const char*> kListIndexes[] = {
    {"patients_f_key", "F_KEY"}, {"patients_i_key", "I_KEY"}, {"patients_o_key", "O_KEY"},
    {"patients_datar", "DATAR"}, {"patients_nib", "NIB"},     {"patients_nd1", "ND1"},
    {"patients_nd2", "ND2"},
};

// The outbound queue to the laboratory information system (see db/lis_queue.h). Times are UTC text;
// `study` is not a foreign key: a queue row outlives a deleted study as the record of what was sent.
void createLisQueue(const Database& db) {
    const ColumnTypes& t = db.dialect().types();
    const QString text = QLatin1String(t.text);
    db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS lisqueue (id %1, study %2 NOT NULL, "
                           "version INTEGER NOT NULL, message_id %3 NOT NULL UNIQUE, state %3 NOT NULL, "
                           "attempts INTEGER NOT NULL DEFAULT 0, next_attempt %3, last_error %3, "
                           "claimed_by %3, claimed_until %3, created %3 NOT NULL, sent_at %3, failed_at %3, "
                           "UNIQUE (study, version))")
                .arg(QLatin1String(t.key), QLatin1String(t.ref), text));
    // The sender looks for what is due among the few rows that are not sent yet.
    db.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS lisqueue_state ON lisqueue (state, id)"));
}

// The first tables of tableNames(), which every schema version has.
constexpr int kTablesOfEveryVersion = 8;

void createListIndexes(const Database& db) {
    for (const auto& [name, column] : kListIndexes) {
        db.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON patients (%2%3)")
                    .arg(QLatin1String(name), QLatin1String(column),
                         QLatin1String(db.dialect().types().listTail)));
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
    const ColumnTypes& t = db.dialect().types();
    const QString rowid = QLatin1String(t.rowid);
    const QString real = QLatin1String(t.real);
    const QString text = QLatin1String(t.text);
    const QStringList ddl = {
        // F_KEY, I_KEY, O_KEY: the names' sort keys (see nameSortKey), kept by the data layer.
        QStringLiteral("CREATE TABLE patients (NN %1, F %3, I %3, O %3, "
                       "DATAR %3, SEX INTEGER NOT NULL, NIB %3, ND1 %3, ND2 %3, INF %2, "
                       "F_KEY %3, I_KEY %3, O_KEY %3, %4)")
            .arg(QLatin1String(t.key), QLatin1String(t.blob), text, checks.join(QStringLiteral(", "))),
        // ID is the saved position of a study row: stable across copies and vacuums.
        QStringLiteral("CREATE TABLE labdata (ID %1, NN %2, DATAI %5, LABDATA %3, KP INTEGER, %4)")
            .arg(QLatin1String(t.key), QLatin1String(t.ref), QLatin1String(t.blob),
                 indicatorColumns(QString(), real), text),
        QStringLiteral("CREATE TABLE period (%1KP INTEGER, NP %2)").arg(rowid, text),
        QStringLiteral("CREATE TABLE norma (%1AGE INTEGER, SEX INTEGER NOT NULL, LABDATANORM %2, %3)")
            .arg(rowid, QLatin1String(t.blob), normColumns(real)),
        QStringLiteral("CREATE TABLE classMKB (%1CODE INTEGER, CLASS %2)").arg(rowid, text),
        QStringLiteral("CREATE TABLE SubClass (%1CODE INTEGER, MKB %2, CODE_CLASS INTEGER)").arg(rowid, text),
        QStringLiteral("CREATE TABLE mkb (%1CODE INTEGER, MKB %2, CODE_CLASS INTEGER, CODE_RUB INTEGER)")
            .arg(rowid, text),
        QStringLiteral("CREATE TABLE _mkb (%1CODE INTEGER, MKB %2, CODE_D %2, CODE_CLASS INTEGER, "
                       "CODE_RUB INTEGER, CODE_MKB INTEGER)")
            .arg(rowid, text),
        // Studies of a patient in time order; the merge's match on (NN, DATAI).
        QStringLiteral("CREATE INDEX labdata_nn_datai ON labdata (NN, DATAI)"),
        QStringLiteral("CREATE INDEX patients_fio_datar ON patients (F, I, O, DATAR)"),
        QStringLiteral("CREATE INDEX mkb_code_d ON _mkb (CODE_D)"),
        QStringLiteral("CREATE INDEX mkb_name ON _mkb (MKB)"),
        QStringLiteral("CREATE INDEX period_kp ON period (KP)"),
        QStringLiteral("CREATE INDEX norma_age_sex ON norma (AGE, SEX)"),
    };
    for (const auto& sql : ddl) {
        db.exec(sql);
    }
    createListIndexes(db);
    createLisQueue(db);
    for (const auto& sql : db.dialect().changeNotices()) {
        db.exec(sql);
    }
}

QStringList tableColumns(const Database& db, const QString& table) {
    QSqlQuery q = db.prepare(db.dialect().tableColumnsQuery());
    q.addBindValue(table);
    Database::run(q, "Чтение структуры базы");
    QStringList columns;
    while (q.next()) {
        columns << q.value(0).toString();
    }
    return columns;
}

int readSchemaVersion(const Database& db) {
    return db.dialect().readSchemaVersion(db);
}

void writeSchemaVersion(const Database& db, int version) {
    db.dialect().writeSchemaVersion(db, version);
}

void upgradeSchema(const Database& db, int fromVersion) {
    // Version 0 is the schema before it carried a number: the tables of version 1.
    if (fromVersion < 2) {
        // Names sort by keys in Russian alphabetical order instead of by their raw text.
        const QStringList present = tableColumns(db, QStringLiteral("patients"));
        for (const char* column : {"F_KEY", "I_KEY", "O_KEY"}) {
            if (!present.contains(QLatin1String(column), Qt::CaseInsensitive)) {
                db.exec(QStringLiteral("ALTER TABLE patients ADD COLUMN %1 %2")
                            .arg(QLatin1String(column), QLatin1String(db.dialect().types().text)));
            }
        }
        // Read first, then written: a server connection cannot write while it streams a result.
        QSqlQuery rows = db.prepare(QStringLiteral("SELECT NN, F, I, O FROM patients"));
        Database::run(rows, "Обновление базы данных");
        QVector<QVariantList> names;
        while (rows.next()) {
            names.push_back({rows.value(0), rows.value(1), rows.value(2), rows.value(3)});
        }
        QSqlQuery keys =
            db.prepare(QStringLiteral("UPDATE patients SET F_KEY = ?, I_KEY = ?, O_KEY = ? WHERE NN = ?"));
        for (const auto& row : names) {
            for (int c = 1; c <= 3; ++c) {
                keys.bindValue(c - 1, nameSortKey(row[c].toString()));
            }
            keys.bindValue(3, row[0]);
            Database::run(keys, "Обновление базы данных");
        }
        for (const char* index : {"patients_f", "patients_i", "patients_o"}) {
            db.exec(QStringLiteral("DROP INDEX IF EXISTS %1").arg(QLatin1String(index)));
        }
        createListIndexes(db);
    }
    if (fromVersion < 3) {
        createLisQueue(db);
    }
}

void updateListIndexes(const Database& db) {
    QStringList names;
    for (const auto& index : kListIndexes) {
        names << QLatin1String(index.first);
    }
    const QString sql = db.dialect().staleListIndexesQuery(names);
    if (sql.isEmpty()) {
        return;
    }
    QSqlQuery q = db.prepare(sql);
    Database::run(q, "Обновление базы данных");
    QStringList stale;
    while (q.next()) {
        stale << q.value(0).toString();
    }
    q.finish();
    for (const QString& index : stale) {
        db.exec(QStringLiteral("DROP INDEX %1").arg(index));
    }
    if (!stale.isEmpty()) {
        createListIndexes(db);
    }
}

bool isEmptyDatabase(const Database& db) {
    return db.scalar(db.dialect().tableCountQuery()).toInt() == 0;
}

const QStringList& tableNames() {
    static const QStringList names = {"patients", "labdata", "period", "norma",   "classMKB",
                                      "SubClass", "mkb",     "_mkb",   "lisqueue"};
    return names;
}

QString missingStructure(const Database& db) {
    // The tables every version had; the later ones come with the upgrade.
    for (const QString& table : tableNames().mid(0, kTablesOfEveryVersion)) {
        if (tableColumns(db, table).isEmpty()) {
            return QStringLiteral("таблицы %1").arg(table);
        }
    }
    return {};
}

}  // namespace torvel::db
