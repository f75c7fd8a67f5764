#include "db/backup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

#include <cstdio>
#include <filesystem>

#include "core/protected_files.h"
#include "core/safe_file.h"
#include "db/database.h"
#include "db/table_copy.h"

namespace torvel::db {

namespace {

namespace fs = std::filesystem;

fs::path toPath(const QString& file) {
    return fs::path(QFile::encodeName(file).toStdString());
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
    // A rename over the database or its log would take a running study's points;
    // the rule is the one every user-named output follows.
    const fs::path targetPath = toPath(info.absoluteFilePath());
    if (!db.isServer() && isSameFileOrCompanion(toPath(db.fileName()), targetPath, true)) {
        throw DbError(QStringLiteral("Нельзя сохранить копию базы данных поверх самой базы: %1").arg(target));
    }
    if (const auto problem = protectedTargetProblem(targetPath); !problem.empty()) {
        throw DbError(QString::fromStdString(problem));
    }
    if (info.exists() && !info.isFile()) {
        throw DbError(QStringLiteral("%1 не является файлом: копия не сохранена").arg(target));
    }
    if (isReadOnlyFile(targetPath)) {
        throw DbError(QStringLiteral("Файл %1 доступен только для чтения: копия не сохранена").arg(target));
    }
    // An empty file of a name of its own: VACUUM INTO takes an empty file, and the
    // user's own "copy.db.tmp" is never touched.
    std::string tmpError;
    const fs::path tmpPath =
        createTemporaryFile(targetPath.parent_path(), targetPath.filename().string(), &tmpError);
    if (tmpPath.empty()) {
        throw DbError(QString::fromStdString(tmpError));
    }
    const QString tmp = QFile::decodeName(QByteArray::fromStdString(tmpPath.string()));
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
