#include "db/norms.h"

#include "core/age.h"
#include "db/patients.h"

#include <QSqlQuery>
#include <QStringList>

#include "db/database.h"

namespace torvel::db {

namespace {

QString valueColumns() {
    QStringList cols;
    for (int k = 1; k <= 20; ++k) {
        const QString d = QStringLiteral("D%1").arg(k, 2, 10, QLatin1Char('0'));
        cols << d + "min" << d + "max" << d + "norm";
    }
    return cols.join(QStringLiteral(", "));
}

NormRow readRow(const QSqlQuery& q) {
    NormRow r;
    r.rowId = q.value(0).toLongLong();
    r.AGE = q.value(1).toInt();
    r.SEX = q.value(2).toInt() != 0;
    r.LABDATANORM = blobFromDb(q.value(3));
    for (int k = 0; k < 20; ++k) {
        const auto i = static_cast<std::size_t>(k);
        r.min[i] = q.value(4 + 3 * k).toDouble();
        r.max[i] = q.value(5 + 3 * k).toDouble();
        r.norm[i] = q.value(6 + 3 * k).toDouble();
    }
    return r;
}

}  // namespace

QVector<NormRow> NormRepository::all() const {
    QSqlQuery q =
        db_.prepare(QStringLiteral("SELECT rowid, AGE, SEX, LABDATANORM, %1 FROM norma ORDER BY rowid")
                        .arg(valueColumns()));
    Database::run(q, "Чтение норм");
    QVector<NormRow> rows;
    while (q.next()) {
        rows << readRow(q);
    }
    return rows;
}

int NormRepository::count() const {
    return db_.scalar(QStringLiteral("SELECT count(*) FROM norma")).toInt();
}

std::optional<NormRow> NormRepository::find(int age, bool sex) const {
    QSqlQuery q = db_.prepare(QStringLiteral("SELECT rowid, AGE, SEX, LABDATANORM, %1 FROM norma "
                                             "WHERE AGE = ? AND SEX = ? ORDER BY rowid LIMIT 1")
                                  .arg(valueColumns()));
    q.addBindValue(age);
    q.addBindValue(sex ? 1 : 0);
    Database::run(q, "Чтение норм");
    if (q.next()) {
        return readRow(q);
    }
    QSqlQuery last = db_.prepare(
        QStringLiteral("SELECT rowid, AGE, SEX, LABDATANORM, %1 FROM norma ORDER BY rowid DESC LIMIT 1")
            .arg(valueColumns()));
    Database::run(last, "Чтение норм");
    if (last.next()) {
        return readRow(last);
    }
    return std::nullopt;
}

void NormRepository::update(const NormRow& row) const {
    for (std::size_t k = 0; k < 20; ++k) {
        if (!(row.min[k] < row.norm[k] && row.norm[k] < row.max[k])) {
            throw DbError(
                QStringLiteral("Норма показателя %1 должна лежать строго между минимумом и максимумом")
                    .arg(k + 1));
        }
    }
    QStringList sets = {QStringLiteral("LABDATANORM = ?")};
    for (const auto& c : valueColumns().split(QStringLiteral(", "))) {
        sets << c + QStringLiteral(" = ?");
    }
    QSqlQuery q = db_.prepare(
        QStringLiteral("UPDATE norma SET %1 WHERE rowid = ?").arg(sets.join(QStringLiteral(", "))));
    q.addBindValue(toDb(row.LABDATANORM));
    for (std::size_t k = 0; k < 20; ++k) {
        q.addBindValue(row.min[k]);
        q.addBindValue(row.max[k]);
        q.addBindValue(row.norm[k]);
    }
    q.addBindValue(row.rowId);
    Database::run(q, "Не удалось записать нормы");
}

std::optional<NormRow> NormRepository::forPatient(const Patient& patient, const QDateTime& now) const {
    const QDateTime born =
        patient.DATAR.isValid() ? patient.DATAR : QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
    return find(ageGroupBound(ageGroupIndex(daysBetween(born, now))), patient.SEX);
}

}  // namespace torvel::db
