// Merge source: a SQLite database of our schema, opened read-only.
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QUrl>

#include "db/merge_source.h"
#include "db/schema.h"

namespace torvel::db {

namespace {

class SqliteSource final : public MergeSource {
  public:
    explicit SqliteSource(const QString& file)
        : name_(QStringLiteral("torvel-merge-%1").arg(quintptr(this))) {
        checkHeader(file);
        QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        // Read-only through a URI: nothing, not even the journal mode, is written to a source.
        c.setDatabaseName(QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()).toString() +
                          QStringLiteral("?mode=ro"));
        c.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI"));
        if (!c.open()) {
            throw SourceStructureError(c.lastError().text());
        }
        const QString verdict = query(QStringLiteral("PRAGMA quick_check")).value(0).toString();
        if (verdict != QStringLiteral("ok")) {
            throw SourceStructureError(QStringLiteral("файл повреждён: %1").arg(verdict.left(200)));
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
                "SELECT NN, F, I, O, DATAR, SEX, NIB, ND1, ND2, INF, rowid FROM patients ORDER BY rowid"))) {
            throw SourceStructureError(patients.lastError().text());
        }
        QSqlQuery studies(QSqlDatabase::database(name_, false));
        studies.setForwardOnly(true);
        if (!studies.prepare(
                QStringLiteral(
                    "SELECT DATAI, LABDATA, KP, %1, rowid FROM labdata WHERE NN = ? ORDER BY rowid")
                    .arg(indicatorColumnList()))) {
            throw SourceStructureError(studies.lastError().text());
        }
        while (patients.next()) {
            SourcePatient sp;
            const SourceCell patientCell{"patients", patients.value(10).toLongLong()};
            sp.patient = patientFromRow(patients);
            sp.patient.DATAR = patientCell.dateTime(QStringLiteral("DATAR"), patients.value(4));
            sp.patient.SEX = patientCell.sex(patients.value(5));
            const Patient& p = sp.patient;
            studies.addBindValue(patients.value(0));
            if (!studies.exec()) {
                throw SourceStructureError(studies.lastError().text());
            }
            while (studies.next()) {
                Study s;
                const SourceCell cell{"labdata", studies.value(23).toLongLong()};
                s.NN = p.NN;
                s.DATAI = cell.dateTime(QStringLiteral("DATAI"), studies.value(0));
                s.LABDATA = blobFromDb(studies.value(1));
                s.KP = cell.period(studies.value(2));
                for (int k = 0; k < 20; ++k) {
                    s.D[static_cast<std::size_t>(k)] =
                        cell.number(requiredStudyColumns()[3 + k], studies.value(3 + k));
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
    // The header's page count times its page size must fit in the file: a
    // truncated copy is refused before SQLite reads what is left of it.
    static void checkHeader(const QString& file) {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly)) {
            throw SourceStructureError(QStringLiteral("файл не открывается"));
        }
        const QByteArray h = f.read(100);
        if (h.size() < 100) {
            throw SourceStructureError(QStringLiteral("файл обрезан"));
        }
        const auto be = [&h](int at, int bytes) {
            quint64 v = 0;
            for (int i = 0; i < bytes; ++i) {
                v = v << 8 | static_cast<quint8>(h[at + i]);
            }
            return v;
        };
        const quint64 pageSize = be(16, 2) == 1 ? 65536 : be(16, 2);
        const quint64 pages = be(28, 4);
        const bool countValid = be(92, 4) == be(24, 4);  // the count is kept only by newer writers
        const auto size = static_cast<quint64>(f.size());
        if (pageSize < 512 || (pageSize & (pageSize - 1)) != 0 || size % pageSize != 0 ||
            (countValid && pages * pageSize > size && !QFileInfo::exists(file + QStringLiteral("-wal")))) {
            throw SourceStructureError(
                QStringLiteral("файл обрезан или повреждён (размер %1 байт)").arg(size));
        }
    }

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
