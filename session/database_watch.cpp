#include "session/database_watch.h"

#include <QFileInfo>
#include <QSqlDriver>

#include "db/database.h"

namespace torvel::session {

namespace {
constexpr int kSettleMs = 300;  // a study writes a point every few seconds; a merge, many rows at once
constexpr int kCheckMs = 5000;  // how soon a dropped listening connection is opened again
}  // namespace

DatabaseWatch::DatabaseWatch(const db::Database& database, QObject* parent)
    : QObject(parent), database_(database) {
    settle_.setSingleShot(true);
    settle_.setInterval(kSettleMs);
    connect(&settle_, &QTimer::timeout, this, [this] {
        const auto tables = pending_;
        pending_.clear();
        emit changedElsewhere(tables);
    });
    if (!database.isServer()) {
        return;
    }
    try {
        ownWriter_ = database.serverProcess();
        listener_ = db::Database::open(database.address(), db::Database::Mode::ReadOnly);
    } catch (const db::DbError&) {
        listener_.reset();
        return;
    }
    QSqlDriver* driver = listener_->connection().driver();
    const QString channel = QString::fromLatin1(db::kChangesChannel);
    if (driver == nullptr || !subscribe()) {
        listener_.reset();  // the lists still follow on refresh
        return;
    }
    // The driver stays the same object across reconnects.
    connect(driver, &QSqlDriver::notification, this,
            [this, channel](const QString& name, QSqlDriver::NotificationSource, const QVariant& payload) {
                if (name == channel) {
                    heard(payload.toString());
                }
            });
    check_.setInterval(kCheckMs);
    connect(&check_, &QTimer::timeout, this, &DatabaseWatch::checkConnection);
    check_.start();
}

DatabaseWatch::~DatabaseWatch() = default;

bool DatabaseWatch::subscribe() {
    QSqlDriver* driver = listener_->connection().driver();
    return driver != nullptr && driver->subscribeToNotification(QString::fromLatin1(db::kChangesChannel));
}

bool DatabaseWatch::checkConnection() {
    if (!listener_ || !listener_->reconnect()) {
        return false;
    }
    if (!subscribe()) {
        listener_->connection().close();  // so that the next check opens it again
        return false;
    }
    try {
        // The data connection may have been opened anew as well.
        ownWriter_ = database_.serverProcess();
    } catch (const db::DbError&) {
        ownWriter_.clear();
    }
    pending_ << QStringLiteral("patients") << QStringLiteral("labdata");
    settle_.start();
    return true;
}

void DatabaseWatch::heard(const QString& payload) {
    const QString table = payload.section(QLatin1Char(' '), 0, 0);
    // What this workstation wrote its own pages show already.
    if (table.isEmpty() || payload.section(QLatin1Char(' '), 1, 1) == ownWriter_) {
        return;
    }
    pending_.insert(table);
    if (!settle_.isActive()) {
        settle_.start();
    }
}

QString databaseLabel(const db::Database& database) {
    const auto& a = database.address();
    if (a.isServer()) {
        return QStringLiteral("База: %1 на %2").arg(a.dbname, a.host);
    }
    return QStringLiteral("База: %1").arg(QFileInfo(a.file).fileName());
}

}  // namespace torvel::session
