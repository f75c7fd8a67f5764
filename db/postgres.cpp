// The server back-end: opening a PostgreSQL database and preparing its schema.
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>

#include "db/database.h"
#include "db/db_log.h"
#include "db/schema.h"

namespace torvel::db {

namespace {

// Any constant: workstations opening an empty database at once create it one at a time.
constexpr qint64 kSchemaLock = 0x746f7276656c;  // "torvel"

QString connectOptions(const DatabaseAddress& a) {
    QStringList options = a.options;
    const auto has = [&](const char* key) {
        return std::any_of(options.cbegin(), options.cend(), [key](const QString& o) {
            return o.startsWith(QLatin1String(key) + QLatin1Char('='));
        });
    };
    // A server that does not answer is reported instead of hanging the program.
    if (!has("connect_timeout")) {
        options << QStringLiteral("connect_timeout=10");
    }
    if (!has("application_name")) {
        options << QStringLiteral("application_name=torvel");
    }
    return options.join(QLatin1Char(';'));
}

}  // namespace

void Database::openPostgres(Database& db, Mode mode) {
    const DatabaseAddress& a = db.address_;
    if (QSqlDatabase::drivers().indexOf(QStringLiteral("QPSQL")) < 0) {
        throw DbError("Не найден драйвер PostgreSQL для Qt (пакет libqt6sql6-psql)");
    }
    {
        QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), db.connectionName_);
        c.setHostName(a.host);
        c.setPort(a.port);
        c.setDatabaseName(a.dbname);
        c.setUserName(a.user);
        c.setConnectOptions(connectOptions(a));
        if (!c.open()) {
            throw DbError(QStringLiteral("Не удалось подключиться к базе данных %1: %2")
                              .arg(a.text(), describeSqlError(c.lastError())));
        }
    }
    db.setUpServerSession();
    Transaction t(db);
    if (mode != Mode::ReadOnly) {
        db.exec(QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(kSchemaLock));
    }
    const bool fresh = isEmptyDatabase(db);
    if (fresh && mode != Mode::CreateIfMissing) {
        throw DbError(QStringLiteral("В базе данных %1 нет таблиц программы").arg(a.text()));
    }
    int version = 0;
    if (!fresh) {
        if (const auto missing = missingStructure(db); !missing.isEmpty()) {
            throw DbError(QStringLiteral("База данных %1 не является базой данных программы: нет %2")
                              .arg(a.text(), missing));
        }
        version = readSchemaVersion(db);
        if (version > kSchemaVersion) {
            throw newerSchemaError(a.text(), version);
        }
    }
    db.prepareSchema(fresh, version, mode);
    t.commit();
}

void Database::setUpServerSession() const {
    // "relation already exists, skipping" and the like are no news to the user.
    exec(QStringLiteral("SET client_min_messages = warning"));
    setBusyTimeout(busyTimeoutMs_);
    if (!durable_) {
        setDurableCommits(false);
    }
    if (mode_ == Mode::ReadOnly) {
        exec(QStringLiteral("SET default_transaction_read_only = on"));
    }
}

bool Database::serverAnswers() const {
    if (!connection().isOpen()) {
        return false;
    }
    QSqlQuery probe(connection());
    return probe.exec(QStringLiteral("SELECT 1"));
}

bool Database::reconnect() const {
    if (!isServer() || serverAnswers()) {
        return false;
    }
    if (failedReconnects_ > 0 && !nextReconnect_.hasExpired()) {
        return false;
    }
    QSqlDatabase c = connection();
    // Statements go before their connection does; the cached ones come back below.
    for (auto& [sql, query] : cache_) {
        query = QSqlQuery();
    }
    c.close();
    bool open = c.open();
    if (open) {
        try {
            setUpServerSession();
            for (auto& [sql, query] : cache_) {
                query = prepare(sql);
            }
        } catch (const DbError&) {
            open = false;
        }
    }
    if (!open) {
        constexpr int kFirstWaitMs = 1000;
        constexpr int kLongestWaitMs = 30000;
        const int wait = std::min(kLongestWaitMs, kFirstWaitMs << std::min(failedReconnects_, 5));
        ++failedReconnects_;
        nextReconnect_.setRemainingTime(wait);
        qCWarning(lcDb).noquote() << "reconnect to" << address_.text() << "failed, next attempt in" << wait
                                  << "ms";
        return false;
    }
    failedReconnects_ = 0;
    qCInfo(lcDb).noquote() << "reconnected to" << address_.text();
    return true;
}

}  // namespace torvel::db
