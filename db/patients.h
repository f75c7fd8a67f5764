// Patients: the registry's rows and their calculated columns.
#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QSqlQuery>
#include <QString>
#include <QVector>

#include <optional>

namespace torvel::db {

class Database;

struct Patient {
    qint64 NN = 0;
    QString F, I, O;        // surname, first name, patronymic; an empty one is stored as ""
    QDateTime DATAR;        // date of birth; invalid = none
    bool SEX = false;       // true: male
    QString NIB, ND1, ND2;  // a null QString is NULL
    std::optional<QByteArray> INF;
};

// A patient row as lists show it.
struct PatientView {
    Patient patient;
    QString Age;   // "45,3 лет"
    QString ND1T;  // disease names of ND1 / ND2; empty when unknown
    QString ND2T;
};

enum class PatientOrder { F, I, O, DATAR, NIB, ND1, ND2 };

// The key names sort by (F_KEY, I_KEY, O_KEY): Russian alphabetical order as a
// reader expects it, case-insensitive, with Ё/ё among Е/е. Lower-case Cyrillic
// code points run in alphabetical order, so the key's plain byte order is that
// order on any database engine.
[[nodiscard]] QString nameSortKey(const QString& name);
[[nodiscard]] std::optional<PatientOrder> patientOrderFromName(const QString& column);
[[nodiscard]] QString patientOrderColumn(PatientOrder order);

// Column widths; "" when every text fits, else the message naming the first that does not.
[[nodiscard]] QString checkPatientWidths(const Patient& p);
// A name holds Russian letters (А..я, Ё, ё), space and hyphen only.
[[nodiscard]] bool isPatientNameChar(QChar c);
[[nodiscard]] bool isPatientNameText(const QString& text);
// What every stored patient meets: no control characters in its texts, then the widths.
// "" when it does, else the message naming the field.
[[nodiscard]] QString checkPatientTexts(const Patient& p);
// The patient dialog's name rules: at least one of F, I, O, each a name text
// as above. "" when the names are acceptable.
[[nodiscard]] QString checkPatientNames(const Patient& p);
// The first birth date a patient may have.
inline const QDate kFirstBirthDate{1900, 1, 1};
// Empty when `born` lies in 01.01.1900..today, else the message.
[[nodiscard]] QString checkBirthDate(const QDate& born, const QDate& today);

// Age text of a birth date at `now` (both local, naive); no date: day zero of 1899-12-30.
[[nodiscard]] QString ageOf(const QDateTime& birth, const QDateTime& now, char sep);
[[nodiscard]] double daysBetween(const QDateTime& from, const QDateTime& to);

// A patient from the first ten columns of a query: NN, F, I, O, DATAR, SEX, NIB, ND1, ND2, INF.
[[nodiscard]] Patient patientFromRow(const QSqlQuery& row);

// The statement of PatientRepository::list: its parameters are the limit and the offset.
[[nodiscard]] QString patientListStatement(PatientOrder order);

class PatientRepository {
  public:
    explicit PatientRepository(const Database& db) : db_(db) {}

    // Patients in ascending order of `order` (ties by NN); limit < 0 for all.
    [[nodiscard]] QVector<PatientView> list(PatientOrder order, int limit = -1, int offset = 0,
                                            const QDateTime& now = {}, char sep = ',') const;
    [[nodiscard]] int count() const;
    [[nodiscard]] std::optional<Patient> get(qint64 NN) const;
    // The row of patient NN in list(order); -1 when there is no such patient.
    [[nodiscard]] int positionOf(qint64 NN, PatientOrder order) const;

    // Inserts and returns the new NN. Throws DbError when a text is too wide.
    qint64 insert(const Patient& p) const;
    void update(const Patient& p) const;
    // Deletes the patient and all its studies in one transaction.
    void remove(qint64 NN) const;

    // First patient (lowest NN) with these names and birth date; an empty name
    // and a missing one are the same.
    [[nodiscard]] std::optional<qint64> findByNameAndBirth(const QString& F, const QString& I,
                                                           const QString& O, const QDateTime& DATAR) const;

  private:
    const Database& db_;
};

}  // namespace torvel::db
