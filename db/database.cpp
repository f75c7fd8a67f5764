#include "db/database.h"

#include <QAtomicInt>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlRecord>

#include "db/schema.h"
#include "db/seed.h"

namespace torvel::db {

namespace {

QString nextConnectionName() {
    static QAtomicInt counter;
    return QStringLiteral("torvel-%1").arg(counter.fetchAndAddRelaxed(1));
}

constexpr auto kDateFormat = "yyyy-MM-dd HH:mm:ss";

}  // namespace

Database::Database(QString file, QString connectionName)
    : file_(std::move(file)), connectionName_(std::move(connectionName)) {}

Database::~Database() {
    {
        QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
        if (db.isOpen()) {
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(connectionName_);
}

std::unique_ptr<Database> Database::open(const QString& file, Mode mode) {
    const bool exists = QFileInfo::exists(file);
    if (!exists && mode != Mode::CreateIfMissing) {
        throw DbError(QStringLiteral("Файл базы данных не найден: %1").arg(file));
    }
    if (QSqlDatabase::drivers().indexOf(QStringLiteral("QSQLITE")) < 0) {
        throw DbError("Не найден драйвер SQLite для Qt (пакет libqt6sql6-sqlite)");
    }
    std::unique_ptr<Database> db(new Database(file, nextConnectionName()));
    {
        QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), db->connectionName_);
        c.setDatabaseName(file);
        if (mode == Mode::ReadOnly) {
            c.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        }
        if (!c.open()) {
            throw DbError(
                QStringLiteral("Не удалось открыть базу данных %1: %2").arg(file, c.lastError().text()));
        }
    }
    // A foreign or damaged file fails here, before anything is written to it.
    try {
        (void)db->scalar(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    } catch (const DbError&) {
        throw DbError(QStringLiteral("Файл %1 не является базой данных").arg(file));
    }
    if (mode != Mode::ReadOnly) {
        db->exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        db->exec(QStringLiteral("PRAGMA synchronous=FULL"));
    }
    db->exec(QStringLiteral("PRAGMA busy_timeout=5000"));
    if (!exists || isEmptyDatabase(*db)) {
        Transaction t(*db);
        createSchema(*db);
        seedDatabase(*db);
        t.commit();
    } else if (const auto missing = missingStructure(*db); !missing.isEmpty()) {
        throw DbError(
            QStringLiteral("Файл %1 не является базой данных программы: нет %2").arg(file, missing));
    }
    return db;
}

QSqlDatabase Database::connection() const {
    return QSqlDatabase::database(connectionName_, false);
}

QSqlQuery Database::prepare(const QString& sql) const {
    QSqlQuery q(connection());
    q.setForwardOnly(true);
    if (!q.prepare(sql)) {
        throw DbError(QStringLiteral("Ошибка запроса к базе данных: %1\n%2").arg(q.lastError().text(), sql));
    }
    return q;
}

void Database::run(QSqlQuery& query, const char* what) {
    if (!query.exec()) {
        throw DbError(QStringLiteral("%1: %2").arg(QString::fromUtf8(what), query.lastError().text()));
    }
}

void Database::exec(const QString& sql) const {
    QSqlQuery q(connection());
    if (!q.exec(sql)) {
        throw DbError(QStringLiteral("Ошибка базы данных: %1\n%2").arg(q.lastError().text(), sql));
    }
}

QVariant Database::scalar(const QString& sql) const {
    QSqlQuery q(connection());
    q.setForwardOnly(true);
    if (!q.exec(sql)) {
        throw DbError(QStringLiteral("Ошибка базы данных: %1\n%2").arg(q.lastError().text(), sql));
    }
    return q.next() ? q.value(0) : QVariant();
}

Database::Transaction::Transaction(const Database& db) : db_(db) {
    if (!db_.connection().transaction()) {
        throw DbError(
            QStringLiteral("Не удалось начать транзакцию: %1").arg(db_.connection().lastError().text()));
    }
}

Database::Transaction::~Transaction() {
    if (!done_) {
        db_.connection().rollback();
    }
}

void Database::Transaction::commit() {
    if (!db_.connection().commit()) {
        throw DbError(
            QStringLiteral("Не удалось записать изменения: %1").arg(db_.connection().lastError().text()));
    }
    done_ = true;
}

QVariant toDb(const QDateTime& dt) {
    return dt.isValid() ? QVariant(dt.toString(QString::fromLatin1(kDateFormat)))
                        : QVariant(QMetaType(QMetaType::QString));
}

QDateTime dateTimeFromDb(const QVariant& v) {
    if (v.isNull()) {
        return {};
    }
    auto dt = QDateTime::fromString(v.toString(), QString::fromLatin1(kDateFormat));
    dt.setTimeSpec(Qt::UTC);  // naive local time: no zone, no daylight-saving gaps
    return dt;
}

QVariant toDb(const QString& s) {
    return s.isNull() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(s);
}

QVariant toDb(const std::optional<QByteArray>& b) {
    if (!b) {
        return QVariant(QMetaType(QMetaType::QByteArray));
    }
    // An empty blob stays an empty blob, not NULL.
    return QVariant(b->isNull() ? QByteArray("", 0) : *b);
}

QVariant toDb(const std::optional<double>& d) {
    return d ? QVariant(*d) : QVariant(QMetaType(QMetaType::Double));
}

std::optional<QByteArray> blobFromDb(const QVariant& v) {
    if (v.isNull()) {
        return std::nullopt;
    }
    return v.toByteArray();
}

std::optional<double> doubleFromDb(const QVariant& v) {
    if (v.isNull()) {
        return std::nullopt;
    }
    return v.toDouble();
}

QString textFromDb(const QVariant& v) {
    return v.isNull() ? QString() : v.toString();
}

QDateTime nowLocal() {
    const QDateTime local = QDateTime::currentDateTime();
    QDateTime naive(local.date(), QTime(local.time().hour(), local.time().minute(), local.time().second()),
                    Qt::UTC);
    return naive;
}

}  // namespace torvel::db
