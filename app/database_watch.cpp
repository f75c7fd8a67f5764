#include "app/database_watch.h"

#include <QFileInfo>
#include <QSqlDriver>

#include "db/database.h"

namespace torvel::app {

namespace {
constexpr int kSettleMs = 300;  // a study writes a point every few seconds; a merge, many rows at once
}

DatabaseWatch::DatabaseWatch(const db::Database& database, QObject* parent) : QObject(parent) {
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
    const QString channel = QString::fromLatin1(db::kChangesChannel);
    try {
        ownWriter_ = database.scalar(QStringLiteral("SELECT pg_backend_pid()")).toString();
        auto listener = db::Database::open(database.address(), db::Database::Mode::ReadOnly);
        QSqlDriver* driver = listener->connection().driver();
        if (driver == nullptr || !driver->subscribeToNotification(channel)) {
            return;  // the lists still follow on refresh
        }
        connect(
            driver, &QSqlDriver::notification, this,
            [this, channel](const QString& name, QSqlDriver::NotificationSource, const QVariant& payload) {
                if (name == channel) {
                    heard(payload.toString());
                }
            });
        listener_ = std::move(listener);
    } catch (const db::DbError&) {
        listener_.reset();
    }
}

DatabaseWatch::~DatabaseWatch() = default;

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

}  // namespace torvel::app
