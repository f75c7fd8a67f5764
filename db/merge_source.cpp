#include "db/merge_source.h"

#include <QFile>

#include <cmath>

#include "core/indicators.h"
#include "core/safe_file.h"
#include "core/text_escape.h"
#include "db/texts.h"

namespace torvel::db {

namespace {
constexpr int kFirstYear = 1800;  // no patient or study date comes before it
constexpr int kPeriodCount = 12;  // KP 0..11
}  // namespace

SourceStructureError::SourceStructureError(const QString& detail)
    : DbError(QString::fromUtf8(texts::kMergeStructure)), detail_(detail) {}

SourceValueError::SourceValueError(const char* table, qint64 row, const QString& field, const QVariant& value)
    : DbError(QStringLiteral("Значение в файле не читается: таблица %1, строка %2, поле %3 (%4). "
                             "Ничего не добавлено.")
                  .arg(QLatin1String(table))
                  .arg(row)
                  .arg(field, QString::fromStdString(printableText(value.toString().toStdString())))) {}

void SourceCell::refuse(const QString& field, const QVariant& v) const {
    throw SourceValueError(table, row, field, v);
}

QDateTime SourceCell::dateTime(const QString& field, const QVariant& v) const {
    if (v.isNull()) {
        return {};
    }
    const auto dt = dateTimeFromText(v.toString());
    if (!dt || dt->date().year() < kFirstYear) {
        refuse(field, v);
    }
    return *dt;
}

bool SourceCell::sex(const QVariant& v) const {
    const QString t = v.toString().trimmed();
    if (t != QStringLiteral("0") && t != QStringLiteral("1")) {
        refuse(QStringLiteral("SEX"), v);
    }
    return t == QStringLiteral("1");
}

std::optional<int> SourceCell::period(const QVariant& v) const {
    if (v.isNull()) {
        return std::nullopt;
    }
    bool ok = false;
    const int kp = v.toString().trimmed().toInt(&ok);
    if (!ok || kp < 0 || kp >= kPeriodCount) {
        refuse(QStringLiteral("KP"), v);
    }
    return kp;
}

std::optional<double> SourceCell::number(const QString& field, const QVariant& v) const {
    if (v.isNull()) {
        return std::nullopt;
    }
    bool ok = false;
    const bool numeric =
        v.typeId() == QMetaType::Double || v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int;
    const double d = numeric ? v.toDouble(&ok) : v.toString().trimmed().toDouble(&ok);
    if (!ok) {
        refuse(field, v);
    }
    return fitting(field, d);
}

double SourceCell::fitting(const QString& field, double v) const {
    // Infinities, NaN and numbers no measurement reaches would be stored and then printed as garbage.
    if (!indicatorValueFits(v)) {
        refuse(field, QVariant(v));
    }
    return v;
}

std::unique_ptr<MergeSource> openMergeSource(const QString& file) {
    // A device or a FIFO would block the open or never end: refused before it is opened.
    if (const auto problem = regularFileProblem(QFile::encodeName(file).toStdString()); !problem.empty()) {
        throw SourceStructureError(QString::fromStdString(problem));
    }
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
