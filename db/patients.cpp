#include "db/patients.h"

#include <QSqlQuery>

#include <algorithm>
#include <iterator>
#include <limits>

#include "core/age.h"
#include "core/text_escape.h"
#include "db/database.h"
#include "db/schema.h"

namespace torvel::db {

namespace {

const QString kSelect = QStringLiteral(
    "SELECT p.NN, p.F, p.I, p.O, p.DATAR, p.SEX, p.NIB, p.ND1, p.ND2, p.INF, "
    "(SELECT MKB FROM _mkb WHERE CODE_D = p.ND1 ORDER BY rowid LIMIT 1), "
    "(SELECT MKB FROM _mkb WHERE CODE_D = p.ND2 ORDER BY rowid LIMIT 1) FROM patients p");

}  // namespace

Patient patientFromRow(const QSqlQuery& q) {
    Patient p;
    p.NN = q.value(0).toLongLong();
    p.F = q.value(1).toString();
    p.I = q.value(2).toString();
    p.O = q.value(3).toString();
    p.DATAR = dateTimeFromDb(q.value(4));
    p.SEX = q.value(5).toInt() != 0;
    p.NIB = textFromDb(q.value(6));
    p.ND1 = textFromDb(q.value(7));
    p.ND2 = textFromDb(q.value(8));
    p.INF = blobFromDb(q.value(9));
    return p;
}

namespace {

QString nameText(const QString& s) {
    return s.isNull() ? QStringLiteral("") : s;
}

void bindPatient(QSqlQuery& q, const Patient& p) {
    q.addBindValue(nameText(p.F));
    q.addBindValue(nameText(p.I));
    q.addBindValue(nameText(p.O));
    q.addBindValue(nameSortKey(p.F));
    q.addBindValue(nameSortKey(p.I));
    q.addBindValue(nameSortKey(p.O));
    q.addBindValue(toDb(p.DATAR));
    q.addBindValue(p.SEX ? 1 : 0);
    q.addBindValue(toDb(p.NIB));
    q.addBindValue(toDb(p.ND1));
    q.addBindValue(toDb(p.ND2));
    q.addBindValue(toDb(p.INF));
}

}  // namespace

QString nameSortKey(const QString& name) {
    QString key = name.toLower();
    key.replace(QChar(0x0451), QChar(0x0435));  // ё → е
    return key;
}

std::optional<PatientOrder> patientOrderFromName(const QString& column) {
    static const std::pair<const char*, PatientOrder> kNames[] = {
        {"F", PatientOrder::F},         {"I", PatientOrder::I},     {"O", PatientOrder::O},
        {"DATAR", PatientOrder::DATAR}, {"NIB", PatientOrder::NIB}, {"ND1", PatientOrder::ND1},
        {"ND2", PatientOrder::ND2}};
    for (const auto& [name, order] : kNames) {
        if (column.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) {
            return order;
        }
    }
    return std::nullopt;
}

QString patientOrderColumn(PatientOrder order) {
    static const char* const kColumns[] = {"F", "I", "O", "DATAR", "NIB", "ND1", "ND2"};
    return QLatin1String(kColumns[static_cast<int>(order)]);
}

namespace {
constexpr const char* kTextCaptions[] = {"Фамилия",
                                         "Имя",
                                         "Отчество",
                                         "Номер истории болезни",
                                         "Код основного заболевания",
                                         "Код дополнительного заболевания"};
}  // namespace

QString checkPatientWidths(const Patient& p) {
    const QString* values[] = {&p.F, &p.I, &p.O, &p.NIB, &p.ND1, &p.ND2};
    int i = 0;
    for (const auto& w : kPatientTextWidths) {
        if (values[i]->size() > w.width) {
            return QStringLiteral("Поле \"%1\" длиннее %2 символов: \"%3\"")
                .arg(QString::fromUtf8(kTextCaptions[i]))
                .arg(w.width)
                .arg(*values[i]);
        }
        ++i;
    }
    return {};
}

bool isPatientNameChar(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'А' && u <= u'я') || u == u'Ё' || u == u'ё' || u == u' ' || u == u'-';
}

bool isPatientNameText(const QString& text) {
    return std::all_of(text.begin(), text.end(), isPatientNameChar);
}

QString checkPatientTexts(const Patient& p) {
    // A NUL ends a text for one engine and not for another; tabs and line breaks split listings.
    const QString* values[] = {&p.F, &p.I, &p.O, &p.NIB, &p.ND1, &p.ND2};
    for (std::size_t i = 0; i < std::size(values); ++i) {
        if (hasControlCharacter(*values[i])) {
            return QStringLiteral(
                       "В поле \"%1\" недопустимы табуляция, перевод строки и другие "
                       "управляющие символы: \"%2\"")
                .arg(QString::fromUtf8(kTextCaptions[i]),
                     QString::fromStdString(printableText(values[i]->toStdString())));
        }
    }
    return checkPatientWidths(p);
}

QString checkPatientNames(const Patient& p) {
    if (p.F.trimmed().isEmpty() && p.I.trimmed().isEmpty() && p.O.trimmed().isEmpty()) {
        return QStringLiteral("Нужно указать хотя бы фамилию, имя или отчество");
    }
    for (const QString* s : {&p.F, &p.I, &p.O}) {
        if (!isPatientNameText(*s)) {
            return QStringLiteral(
                       "В фамилии, имени и отчестве допустимы только русские буквы, пробел и "
                       "дефис: \"%1\"")
                .arg(*s);
        }
    }
    // Tabs and line breaks would split the rows of any tab-separated listing.
    const std::pair<const char*, const QString*> others[] = {
        {"NIB", &p.NIB}, {"ND1", &p.ND1}, {"ND2", &p.ND2}};
    for (const auto& [field, s] : others) {
        for (const QChar c : *s) {
            if (c.unicode() < 0x20 || c.unicode() == 0x7F) {
                return QStringLiteral(
                           "В поле %1 недопустимы табуляция, перевод строки и другие управляющие символы")
                    .arg(QLatin1String(field));
            }
        }
    }
    return {};
}

QString checkBirthDate(const QDate& born, const QDate& today) {
    if (!born.isValid()) {
        return QStringLiteral("Дата рождения не задана");
    }
    if (born < kFirstBirthDate || born > today) {
        return QStringLiteral("Дата рождения должна быть от %1 до %2: %3")
            .arg(kFirstBirthDate.toString(QStringLiteral("dd.MM.yyyy")),
                 today.toString(QStringLiteral("dd.MM.yyyy")), born.toString(QStringLiteral("dd.MM.yyyy")));
    }
    return {};
}

double daysBetween(const QDateTime& from, const QDateTime& to) {
    return static_cast<double>(from.msecsTo(to)) / 86400000.0;
}

QString ageOf(const QDateTime& birth, const QDateTime& now, char sep) {
    const QDateTime from = birth.isValid() ? birth : QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
    return QString::fromStdString(ageText(daysBetween(from, now), sep));
}

namespace {
// Names by their sort keys; the other columns (dates as ISO text, codes) by their own text.
QString sortColumn(PatientOrder order) {
    const bool name = order == PatientOrder::F || order == PatientOrder::I || order == PatientOrder::O;
    return patientOrderColumn(order) + (name ? QStringLiteral("_KEY") : QString());
}
// An empty value sorts first on either back-end (a server's own default puts it
// last); the server's list indexes are kept in this order, see schema.cpp.
constexpr const char* kListOrder = " ORDER BY p.%1 NULLS FIRST, p.NN";
}  // namespace

QString patientListStatement(PatientOrder order) {
    return kSelect + QLatin1String(kListOrder).arg(sortColumn(order)) + QStringLiteral(" LIMIT ? OFFSET ?");
}

QVector<PatientView> PatientRepository::list(PatientOrder order, int limit, int offset, const QDateTime& now,
                                             char sep) const {
    QSqlQuery q = db_.prepare(patientListStatement(order));
    // No limit is a limit no list reaches: a server refuses a negative one.
    q.addBindValue(limit < 0 ? std::numeric_limits<qint64>::max() : static_cast<qint64>(limit));
    q.addBindValue(offset);
    Database::run(q, "Чтение списка пациентов");
    const QDateTime at = now.isValid() ? now : nowLocal();
    QVector<PatientView> rows;
    while (q.next()) {
        PatientView v;
        v.patient = patientFromRow(q);
        v.ND1T = textFromDb(q.value(10));
        v.ND2T = textFromDb(q.value(11));
        v.Age = ageOf(v.patient.DATAR, at, sep);
        rows << v;
    }
    return rows;
}

int PatientRepository::count() const {
    return db_.scalar(QStringLiteral("SELECT count(*) FROM patients")).toInt();
}

std::optional<Patient> PatientRepository::get(qint64 NN) const {
    QSqlQuery q = db_.prepare(kSelect + QStringLiteral(" WHERE p.NN = ?"));
    q.addBindValue(NN);
    Database::run(q, "Чтение пациента");
    if (!q.next()) {
        return std::nullopt;
    }
    return patientFromRow(q);
}

qint64 PatientRepository::insert(const Patient& p) const {
    if (const QString e = checkPatientTexts(p); !e.isEmpty()) {
        throw DbError(e);
    }
    // The number comes back with the row: on a server another workstation may insert at the same time.
    QSqlQuery& q = db_.cached(
        QStringLiteral("INSERT INTO patients (F, I, O, F_KEY, I_KEY, O_KEY, DATAR, SEX, NIB, ND1, ND2, INF) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING NN"));
    bindPatient(q, p);
    Database::run(q, "Не удалось добавить пациента");
    const qint64 nn = q.next() ? q.value(0).toLongLong() : 0;
    q.finish();
    return nn;
}

void PatientRepository::update(const Patient& p) const {
    if (const QString e = checkPatientTexts(p); !e.isEmpty()) {
        throw DbError(e);
    }
    QSqlQuery q = db_.prepare(QStringLiteral(
        "UPDATE patients SET F=?, I=?, O=?, F_KEY=?, I_KEY=?, O_KEY=?, DATAR=?, SEX=?, NIB=?, ND1=?, ND2=?, "
        "INF=? WHERE NN=?"));
    bindPatient(q, p);
    q.addBindValue(p.NN);
    Database::run(q, "Не удалось изменить пациента");
}

void PatientRepository::remove(qint64 NN) const {
    Database::Transaction t(db_);
    for (const char* sql : {"DELETE FROM labdata WHERE NN = ?", "DELETE FROM patients WHERE NN = ?"}) {
        QSqlQuery q = db_.prepare(QString::fromLatin1(sql));
        q.addBindValue(NN);
        Database::run(q, "Не удалось удалить пациента");
    }
    t.commit();
}

int PatientRepository::positionOf(qint64 NN, PatientOrder order) const {
    const QString col = sortColumn(order);
    QSqlQuery own = db_.prepare(
        QStringLiteral("SELECT CASE WHEN %1 IS NULL THEN 1 ELSE 0 END FROM patients WHERE NN = ?").arg(col));
    own.addBindValue(NN);
    Database::run(own, "Поиск пациента в списке");
    if (!own.next()) {
        return -1;
    }
    const bool empty = own.value(0).toInt() == 1;
    own.finish();
    // The rows list() puts before this one: the empty values first, ties by NN.
    const QString mine = QStringLiteral("(SELECT %1 FROM patients WHERE NN = ?)");
    QString where = QStringLiteral("%1 IS NULL AND NN < ?");
    int marks = 1;
    if (!empty) {
        where = QStringLiteral("%1 IS NULL OR %1 < ") + mine + QStringLiteral(" OR (%1 = ") + mine +
                QStringLiteral(" AND NN < ?)");
        marks = 3;
    }
    QSqlQuery q = db_.prepare(QStringLiteral("SELECT count(*) FROM patients WHERE ") + where.arg(col));
    for (int i = 0; i < marks; ++i) {
        q.addBindValue(NN);
    }
    Database::run(q, "Поиск пациента в списке");
    return q.next() ? q.value(0).toInt() : -1;
}

std::optional<qint64> PatientRepository::findByNameAndBirth(const QString& F, const QString& I,
                                                            const QString& O, const QDateTime& DATAR) const {
    QSqlQuery& q =
        db_.cached(QStringLiteral("SELECT NN FROM patients WHERE F = ? AND I = ? AND O = ? "
                                  "AND DATAR IS NOT DISTINCT FROM ? ORDER BY NN LIMIT 1"));
    q.addBindValue(nameText(F));
    q.addBindValue(nameText(I));
    q.addBindValue(nameText(O));
    q.addBindValue(toDb(DATAR));
    Database::run(q, "Поиск пациента");
    std::optional<qint64> nn;
    if (q.next()) {
        nn = q.value(0).toLongLong();
    }
    q.finish();
    return nn;
}

}  // namespace torvel::db
