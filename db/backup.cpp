#include "db/backup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

#include <cstdio>

#include "db/database.h"

namespace torvel::db {

void copyDatabase(const Database& db, const QString& target) {
    const QFileInfo info(target);
    const QString folder = info.absolutePath();
    if (!QDir(folder).exists()) {
        throw DbError(QStringLiteral("Папка для копии базы данных не существует: %1").arg(folder));
    }
    if (QFileInfo(db.fileName()).absoluteFilePath() == info.absoluteFilePath()) {
        throw DbError(QStringLiteral("Нельзя сохранить копию базы данных поверх самой базы: %1").arg(target));
    }
    const QString tmp = info.absoluteFilePath() + QStringLiteral(".tmp");
    QFile::remove(tmp);
    QSqlQuery q = db.prepare(QStringLiteral("VACUUM INTO ?"));
    q.addBindValue(tmp);
    try {
        Database::run(q, "Не удалось сохранить копию базы данных");
    } catch (...) {
        QFile::remove(tmp);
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
    copyDatabase(db, backupFileOf(db));
}

}  // namespace torvel::db
