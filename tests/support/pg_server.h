// The throw-away PostgreSQL server of a test run: ./test.sh starts one and
// names it in TORVEL_TEST_PG (an address with the right to create databases).
// Each test gets a database of its own, dropped at its end.
#pragma once

#include <QAtomicInt>
#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>

#include "db/address.h"

namespace torvel::testing {

inline std::optional<QString> testServerUrl() {
    const char* url = std::getenv("TORVEL_TEST_PG");
    if (url == nullptr || *url == '\0') {
        return std::nullopt;
    }
    return QString::fromLocal8Bit(url);
}

inline constexpr const char* kNoServer = "TORVEL_TEST_PG is not set: the server tests run under ./test.sh";

class ServerDatabase {
  public:
    ServerDatabase() : admin_(db::parseDatabaseAddress(*testServerUrl(), {})) {
        static QAtomicInt counter;
        name_ = QStringLiteral("torvel_t%1_%2")
                    .arg(QCoreApplication::applicationPid())
                    .arg(counter.fetchAndAddRelaxed(1));
        run(QStringLiteral("CREATE DATABASE %1").arg(name_), admin_.dbname);
    }
    ~ServerDatabase() {
        try {
            run(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name_), admin_.dbname);
        } catch (...) {  // NOLINT: the cluster goes away at the end of the run anyway
        }
    }
    ServerDatabase(const ServerDatabase&) = delete;
    ServerDatabase& operator=(const ServerDatabase&) = delete;

    [[nodiscard]] db::DatabaseAddress address() const {
        db::DatabaseAddress a = admin_;
        a.dbname = name_;
        return a;
    }
    [[nodiscard]] QString url() const { return address().text(); }
    // One statement on the test's database outside the program's data layer; its first value.
    QVariant rawScalar(const QString& sql) const { return run(sql, name_); }

  private:
    QVariant run(const QString& sql, const QString& dbname) const {
        const QString connection = QStringLiteral("admin-") + name_;
        QVariant value;
        {
            QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection);
            c.setHostName(admin_.host);
            c.setPort(admin_.port);
            c.setDatabaseName(dbname);
            c.setUserName(admin_.user);
            const bool ok = c.open();
            QSqlQuery q(c);
            const bool done = ok && q.exec(sql);
            if (done && q.next()) {
                value = q.value(0);
            }
            const QString error = ok ? q.lastError().text() : c.lastError().text();
            q = QSqlQuery();
            c.close();
            if (!done) {
                QSqlDatabase::removeDatabase(connection);
                throw std::runtime_error((sql + QStringLiteral(": ") + error).toStdString());
            }
        }
        QSqlDatabase::removeDatabase(connection);
        return value;
    }

    db::DatabaseAddress admin_;
    QString name_;
};

}  // namespace torvel::testing
