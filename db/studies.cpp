#include "db/studies.h"

#include <QSqlQuery>
#include <QStringList>

#include "core/study_record.h"
#include "db/database.h"
#include "db/lis_queue.h"
#include "db/schema.h"

namespace torvel::db {

namespace {

const QVariant kNullDouble{QMetaType(QMetaType::Double)};
constexpr int kLastPeriod = 11;

QString selectColumns() {
    return QStringLiteral("ID, NN, DATAI, LABDATA, KP, ") + indicatorColumnList();
}

Study readStudy(const QSqlQuery& q) {
    Study s;
    s.ID = q.value(0).toLongLong();
    s.NN = q.value(1).toLongLong();
    s.DATAI = dateTimeFromDb(q.value(2));
    s.LABDATA = blobFromDb(q.value(3));
    if (!q.value(4).isNull()) {
        s.KP = q.value(4).toInt();
    }
    for (int k = 0; k < 20; ++k) {
        s.D[static_cast<std::size_t>(k)] = doubleFromDb(q.value(5 + k));
    }
    return s;
}

// "D01 = COALESCE(?, D01), ..." so that a field left unset keeps its content;
// "D01 = ?, ..." so that it becomes empty.
QString fieldAssignments(FieldWrite which) {
    QStringList parts;
    for (const auto& c : requiredStudyColumns().mid(3)) {
        parts << (which == FieldWrite::All ? QStringLiteral("%1 = ?")
                                           : QStringLiteral("%1 = COALESCE(?, %1)"))
                     .arg(c);
    }
    return parts.join(QStringLiteral(", "));
}

void bindFields(QSqlQuery& q, const IndicatorFields& fields) {
    for (const auto& f : fields) {
        q.addBindValue(toDb(f));
    }
}

}  // namespace

QVector<StudyView> StudyRepository::listForPatient(qint64 NN) const {
    QSqlQuery q = db_.prepare(
        QStringLiteral("SELECT %1, length(LABDATA), "
                       "(SELECT NP FROM period p WHERE p.KP = labdata.KP ORDER BY p.rowid LIMIT 1) "
                       "FROM labdata WHERE NN = ? ORDER BY NN, DATAI, ID")
            .arg(selectColumns()));
    q.addBindValue(NN);
    Database::run(q, "Чтение исследований пациента");
    QVector<StudyView> rows;
    while (q.next()) {
        StudyView v;
        v.study = readStudy(q);
        v.TIMEISSL = QString::fromStdString(durationText(static_cast<std::size_t>(q.value(25).toLongLong())));
        v.KPT = textFromDb(q.value(26));
        rows << v;
    }
    return rows;
}

int StudyRepository::countAll() const {
    return db_.scalar(QStringLiteral("SELECT count(*) FROM labdata")).toInt();
}

int StudyRepository::countForPatient(qint64 NN) const {
    QSqlQuery q = db_.prepare(QStringLiteral("SELECT count(*) FROM labdata WHERE NN = ?"));
    q.addBindValue(NN);
    Database::run(q, "Подсчёт исследований");
    return q.next() ? q.value(0).toInt() : 0;
}

std::optional<Study> StudyRepository::get(qint64 ID) const {
    QSqlQuery q = db_.prepare(QStringLiteral("SELECT %1 FROM labdata WHERE ID = ?").arg(selectColumns()));
    q.addBindValue(ID);
    Database::run(q, "Чтение исследования");
    if (!q.next()) {
        return std::nullopt;
    }
    return readStudy(q);
}

QVector<qint64> StudyRepository::allIds() const {
    QSqlQuery q = db_.prepare(QStringLiteral("SELECT ID FROM labdata ORDER BY ID"));
    Database::run(q, "Чтение исследований");
    QVector<qint64> ids;
    while (q.next()) {
        ids << q.value(0).toLongLong();
    }
    return ids;
}

qint64 StudyRepository::create(qint64 NN, const QDateTime& DATAI, int KP) const {
    // The number comes back with the row: on a server another workstation may insert at the same time.
    QSqlQuery q =
        db_.prepare(QStringLiteral("INSERT INTO labdata (NN, DATAI, KP) VALUES (?, ?, ?) RETURNING ID"));
    q.addBindValue(NN);
    q.addBindValue(toDb(DATAI));
    q.addBindValue(KP);
    // The number comes before the row is on disk: the row exists once the commit, which is checked, went
    // through (a full disk fails there, not at the insert).
    Database::Transaction t(db_);
    Database::run(q, "Не удалось создать запись исследования");
    const qint64 id = q.next() ? q.value(0).toLongLong() : 0;
    q.finish();
    if (id == 0) {
        throw DbError(
            QStringLiteral("Не удалось создать запись исследования: база данных не вернула её номер"));
    }
    t.commit();
    return id;
}

qint64 StudyRepository::insertWhole(const Study& s, bool queueForLis) const {
    Database::Transaction t(db_);
    const qint64 id = insert(s);
    if (queueForLis) {
        (void)LisQueue(db_).enqueue(id);
    }
    t.commit();
    return id;
}

qint64 StudyRepository::insert(const Study& s) const {
    QStringList marks;
    for (int i = 0; i < 24; ++i) {
        marks << QStringLiteral("?");
    }
    QSqlQuery& q =
        db_.cached(QStringLiteral("INSERT INTO labdata (NN, DATAI, LABDATA, KP, %1) VALUES (%2) RETURNING ID")
                       .arg(indicatorColumnList(), marks.join(QStringLiteral(", "))));
    q.addBindValue(s.NN);
    q.addBindValue(toDb(s.DATAI));
    q.addBindValue(toDb(s.LABDATA));
    q.addBindValue(s.KP ? QVariant(*s.KP) : QVariant(QMetaType(QMetaType::Int)));
    bindFields(q, s.D);
    Database::run(q, "Не удалось добавить исследование");
    const qint64 id = q.next() ? q.value(0).toLongLong() : 0;
    q.finish();
    return id;
}

void StudyRepository::storePoint(qint64 ID, const QByteArray& blob, const IndicatorFields& fields) const {
    StudyPointWriter(db_, ID).store(blob, fields);
}

void StudyRepository::finishStudy(qint64 ID, const QByteArray& blob, const IndicatorFields& fields,
                                  bool queueForLis) const {
    StudyPointWriter(db_, ID).finish(blob, fields, queueForLis);
}

StudyPointWriter::StudyPointWriter(const Database& db, qint64 ID) : db_(db), id_(ID) {
    (void)query(FieldWrite::SetOnly);  // a running study writes this way from its first point
}

QSqlQuery& StudyPointWriter::query(FieldWrite which) {
    auto& q = which == FieldWrite::All ? all_ : setOnly_;
    if (!q) {
        q = db_.prepare(
            QStringLiteral("UPDATE labdata SET LABDATA = ?, %1 WHERE ID = ?").arg(fieldAssignments(which)));
        q->bindValue(kSlotCount + 1, id_);
    }
    return *q;
}

void StudyPointWriter::store(const QByteArray& blob, const IndicatorFields& fields, FieldWrite which) {
    QSqlQuery& q = query(which);
    // One statement outside any open transaction: committed (and synced) on return.
    q.bindValue(0, toDb(std::optional<QByteArray>(blob)));
    for (int k = 0; k < kSlotCount; ++k) {
        const auto& f = fields[static_cast<std::size_t>(k)];
        q.bindValue(k + 1, f ? QVariant(*f) : kNullDouble);
    }
    Database::run(q, "Не удалось записать точку исследования");
    if (q.numRowsAffected() != 1) {
        throw DbError(QStringLiteral("Запись исследования %1 не найдена").arg(id_));
    }
}

void StudyPointWriter::finish(const QByteArray& blob, const IndicatorFields& fields, bool queueForLis,
                              FieldWrite which) {
    Database::Transaction t(db_);
    store(blob, fields, which);
    if (queueForLis) {
        (void)LisQueue(db_).enqueue(id_);
    }
    t.commit();
}

void StudyRepository::writeIndicators(qint64 ID, const IndicatorFields& fields) const {
    QSqlQuery q = prepareIndicatorWrite(db_);
    writeIndicators(q, ID, fields);
}

QSqlQuery StudyRepository::prepareIndicatorWrite(const Database& db, FieldWrite which) {
    return db.prepare(QStringLiteral("UPDATE labdata SET %1 WHERE ID = ?").arg(fieldAssignments(which)));
}

void StudyRepository::writeIndicators(QSqlQuery& prepared, qint64 ID, const IndicatorFields& fields) {
    bindFields(prepared, fields);
    prepared.addBindValue(ID);
    Database::run(prepared, "Не удалось записать показатели");
}

void StudyRepository::remove(qint64 ID) const {
    QSqlQuery q = db_.prepare(QStringLiteral("DELETE FROM labdata WHERE ID = ?"));
    q.addBindValue(ID);
    Database::run(q, "Не удалось удалить исследование");
}

void StudyRepository::setPeriod(qint64 ID, int KP) const {
    if (KP < 0 || KP > kLastPeriod) {
        throw DbError(QStringLiteral("Период исследования от 0 до %1: %2").arg(kLastPeriod).arg(KP));
    }
    changeColumn(ID, QStringLiteral("KP"), KP, "Не удалось изменить период исследования");
}

void StudyRepository::setDate(qint64 ID, const QDateTime& DATAI) const {
    if (!DATAI.isValid()) {
        throw DbError(QStringLiteral("Дата исследования не задана"));
    }
    changeColumn(ID, QStringLiteral("DATAI"), toDb(DATAI), "Не удалось изменить дату исследования");
}

void StudyRepository::changeColumn(qint64 ID, const QString& column, const QVariant& value,
                                   const char* what) const {
    Database::Transaction t(db_);
    // Whether the value changes decides whether the LIS gets a correction.
    QSqlQuery changes = db_.prepare(
        QStringLiteral(
            "SELECT CASE WHEN %1 IS NOT DISTINCT FROM ? THEN 0 ELSE 1 END FROM labdata WHERE ID = ?")
            .arg(column));
    changes.addBindValue(value);
    changes.addBindValue(ID);
    Database::run(changes, what);
    if (!changes.next()) {
        throw DbError(QStringLiteral("Запись исследования %1 не найдена").arg(ID));
    }
    const bool changed = changes.value(0).toInt() != 0;
    changes.finish();
    QSqlQuery q = db_.prepare(QStringLiteral("UPDATE labdata SET %1 = ? WHERE ID = ?").arg(column));
    q.addBindValue(value);
    q.addBindValue(ID);
    Database::run(q, what);
    if (q.numRowsAffected() != 1) {
        throw DbError(QStringLiteral("Запись исследования %1 не найдена").arg(ID));
    }
    if (changed) {
        (void)LisQueue(db_).enqueueCorrectionIfKnown(ID);
    }
    t.commit();
}

bool StudyRepository::holdsSame(qint64 NN, const Study& s) const {
    QSqlQuery& q = db_.cached(
        QStringLiteral("SELECT KP, LABDATA FROM labdata WHERE NN = ? AND DATAI IS NOT DISTINCT FROM ?"));
    q.addBindValue(NN);
    q.addBindValue(toDb(s.DATAI));
    Database::run(q, "Поиск исследования");
    bool found = false;
    while (!found && q.next()) {
        const std::optional<int> kp =
            q.value(0).isNull() ? std::nullopt : std::optional<int>(q.value(0).toInt());
        found = kp == s.KP && blobFromDb(q.value(1)) == s.LABDATA;
    }
    q.finish();
    return found;
}

}  // namespace torvel::db
