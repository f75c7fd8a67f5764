#include "db/merge_source.h"

#include <QFile>

#include "db/texts.h"

namespace torvel::db {

SourceStructureError::SourceStructureError(const QString& detail)
    : DbError(QString::fromUtf8(texts::kMergeStructure)), detail_(detail) {}

std::unique_ptr<MergeSource> openMergeSource(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        throw SourceStructureError(QStringLiteral("файл не открывается"));
    }
    const QByteArray head = f.read(32);
    if (head.startsWith(QByteArray("SQLite format 3\0", 16))) {
        return openSqliteSource(file);
    }
    if (head.size() >= 19 && (head.mid(4, 15) == "Standard Jet DB" || head.mid(4, 15) == "Standard ACE DB")) {
        return openMdbSource(file);
    }
    throw SourceStructureError(QStringLiteral("это не файл базы данных"));
}

}  // namespace torvel::db
