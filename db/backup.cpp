#include "db/backup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

#include <cstdio>
#include <filesystem>

#include "db/database.h"
#include "db/table_copy.h"

namespace torvel::db {

namespace {

namespace fs = std::filesystem;

fs::path toPath(const QString& file) {
    return fs::path(QFile::encodeName(file).toStdString());
}

// The target is the database file or one of its companions (write-ahead log,
// shared memory, journal) under any spelling: through symlinks, "..", another
// hard link. A rename over any of them would take a running study's points.
bool isDatabaseOrCompanion(const QString& databaseFile, const QString& target) {
    std::error_code ec;
    const fs::path dbPath = toPath(databaseFile);
    const fs::path targetPath = toPath(target);
    if (fs::exists(targetPath, ec) && fs::equivalent(targetPath, dbPath, ec)) {
        return true;
    }
    const fs::path canonicalDb = fs::weakly_canonical(dbPath, ec);
    if (ec) {
        return false;
    }
    const fs::path canonicalTarget = fs::weakly_canonical(targetPath, ec);
    if (ec) {
        return false;
    }
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        if (canonicalTarget == fs::path(canonicalDb.string() + suffix)) {
            return true;
        }
    }
    return false;
}

// A server database as a SQLite file of ours: every row as of one moment, read
// in one snapshot while other workstations go on writing.
void writeServerSnapshot(const Database& db, const QString& file) {
    const auto copy = Database::open(file);
    Database::Transaction read(db);
    db.exec(QStringLiteral("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ, READ ONLY"));
    Database::Transaction write(*copy);
    copyAllRows(db, *copy);
    write.commit();
    // One self-contained file: the log goes into it before the rename.
    copy->exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    copy->exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
}

}  // namespace

void copyDatabase(const Database& db, const QString& target) {
    const QFileInfo info(target);
    const QString folder = info.absolutePath();
    if (!QDir(folder).exists()) {
        throw DbError(QStringLiteral("Папка для копии базы данных не существует: %1").arg(folder));
    }
    if (!db.isServer() && isDatabaseOrCompanion(db.fileName(), info.absoluteFilePath())) {
        throw DbError(QStringLiteral("Нельзя сохранить копию базы данных поверх самой базы: %1").arg(target));
    }
    if (info.exists() && !info.isFile()) {
        throw DbError(QStringLiteral("%1 не является файлом: копия не сохранена").arg(target));
    }
    const QString tmp = info.absoluteFilePath() + QStringLiteral(".tmp");
    QFile::remove(tmp);
    try {
        if (db.isServer()) {
            writeServerSnapshot(db, tmp);
        } else {
            QSqlQuery q = db.prepare(QStringLiteral("VACUUM INTO ?"));
            q.addBindValue(tmp);
            Database::run(q, "Не удалось сохранить копию базы данных");
        }
    } catch (...) {
        QFile::remove(tmp);
        QFile::remove(tmp + QStringLiteral("-wal"));
        QFile::remove(tmp + QStringLiteral("-shm"));
        throw;
    }
    // rename(2) replaces the old copy in one step; QFile::rename would refuse an existing target.
    if (std::rename(QFile::encodeName(tmp).constData(),
                    QFile::encodeName(info.absoluteFilePath()).constData()) != 0) {
        QFile::remove(tmp);
        throw DbError(QStringLiteral("Не удалось записать копию базы данных в файл %1").arg(target));
    }
}

QString backupFileOf(const Database& db) {
    return QFileInfo(db.fileName()).absoluteDir().filePath(QStringLiteral("Torvel_Base_backup.db"));
}

void loginCopy(const Database& db) {
    // A server database is the laboratory's: its copies are the server's own
    // backups, not a full download at every workstation's login.
    if (db.isServer()) {
        return;
    }
    copyDatabase(db, backupFileOf(db));
}

}  // namespace torvel::db
