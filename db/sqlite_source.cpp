// Merge source: a SQLite database of our schema, opened read-only.
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include "db/merge_source.h"
#include "db/schema.h"

namespace torvel::db {

namespace {

class SqliteSource final : public MergeSource {
  public:
    explicit SqliteSource(const QString& file)
        : name_(QStringLiteral("torvel-merge-%1").arg(quintptr(this))) {
        QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        c.setDatabaseName(file);
        c.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!c.open()) {
            throw SourceStructureError(c.lastError().text());
        }
        check();
    }
    ~SqliteSource() override {
        {
            QSqlDatabase c = QSqlDatabase::database(name_, false);
            c.close();
        }
        QSqlDatabase::removeDatabase(name_);
    }

    int patientCount() override {
        return query(QStringLiteral("SELECT count(*) FROM patients")).value(0).toInt();
    }

    void forEachPatient(const std::function<void(const SourcePatient&)>& visit) override {
        QSqlQuery patients(QSqlDatabase::database(name_, false));
        patients.setForwardOnly(true);
        if (!patients.exec(QStringLiteral(
                "SELECT NN, F, I, O, DATAR, SEX, NIB, ND1, ND2, INF FROM patients ORDER BY rowid"))) {
            throw SourceStructureError(patients.lastError().text());
        }
        QSqlQuery studies(QSqlDatabase::database(name_, false));
        studies.setForwardOnly(true);
        if (!studies.prepare(
                QStringLiteral("SELECT DATAI, LABDATA, KP, %1 FROM labdata WHERE NN = ? ORDER BY rowid")
                    .arg(indicatorColumnList()))) {
            throw SourceStructureError(studies.lastError().text());
        }
        while (patients.next()) {
            SourcePatient sp;
            sp.patient = patientFromRow(patients);
            const Patient& p = sp.patient;
            studies.addBindValue(patients.value(0));
            if (!studies.exec()) {
                throw SourceStructureError(studies.lastError().text());
            }
            while (studies.next()) {
                Study s;
                s.NN = p.NN;
                s.DATAI = dateTimeFromDb(studies.value(0));
                s.LABDATA = blobFromDb(studies.value(1));
                if (!studies.value(2).isNull()) {
                    s.KP = studies.value(2).toInt();
                }
                for (int k = 0; k < 20; ++k) {
                    s.D[static_cast<std::size_t>(k)] = doubleFromDb(studies.value(3 + k));
                }
                sp.studies << s;
            }
            if (studies.lastError().isValid()) {
                throw SourceStructureError(studies.lastError().text());
            }
            visit(sp);
        }
        if (patients.lastError().isValid()) {
            throw SourceStructureError(patients.lastError().text());
        }
    }

  private:
    QSqlQuery query(const QString& sql) {
        QSqlQuery q(QSqlDatabase::database(name_, false));
        if (!q.exec(sql) || !q.next()) {
            throw SourceStructureError(q.lastError().text());
        }
        return q;
    }

    QStringList columnsOf(const QString& table) {
        QSqlQuery q(QSqlDatabase::database(name_, false));
        QStringList cols;
        if (!q.exec(QStringLiteral("PRAGMA table_info(%1)").arg(table))) {
            throw SourceStructureError(q.lastError().text());
        }
        while (q.next()) {
            cols << q.value(1).toString();
        }
        return cols;
    }

    void check() {
        QSqlQuery q(QSqlDatabase::database(name_, false));
        if (!q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"))) {
            throw SourceStructureError(q.lastError().text());
        }
        QStringList tables;
        while (q.next()) {
            tables << q.value(0).toString();
        }
        if (!tables.contains(QStringLiteral("patients")) || !tables.contains(QStringLiteral("labdata"))) {
            throw SourceStructureError(QStringLiteral("нет таблиц patients и labdata"));
        }
        const QStringList patientCols = columnsOf(QStringLiteral("patients"));
        for (const auto& c : requiredPatientColumns() + QStringList{QStringLiteral("NN")}) {
            if (!patientCols.contains(c)) {
                throw SourceStructureError(QStringLiteral("в таблице patients нет столбца %1").arg(c));
            }
        }
        const QStringList studyCols = columnsOf(QStringLiteral("labdata"));
        for (const auto& c : requiredStudyColumns() + QStringList{QStringLiteral("NN")}) {
            if (!studyCols.contains(c)) {
                throw SourceStructureError(QStringLiteral("в таблице labdata нет столбца %1").arg(c));
            }
        }
    }

    QString name_;
};

}  // namespace

std::unique_ptr<MergeSource> openSqliteSource(const QString& file) {
    return std::make_unique<SqliteSource>(file);
}

}  // namespace torvel::db
