#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>

#include "acquisition/io/database_store.h"
#include "db/backup.h"
#include "db/classifier.h"
#include "db/lis_queue.h"
#include "db/norms.h"
#include "db/patients.h"
#include "db/schema.h"
#include "db/seed.h"
#include "db/studies.h"
#include "db_test_support.h"

namespace torvel::db {
namespace {

using testing::at;
using testing::Backend;
using testing::backendName;
using testing::DbTest;
using testing::FileDbTest;

Patient patient(const char* f, const char* i, const char* o, const char* born, bool male = true) {
    Patient p;
    p.F = QString::fromUtf8(f);
    p.I = QString::fromUtf8(i);
    p.O = QString::fromUtf8(o);
    p.DATAR = at(born);
    p.SEX = male;
    return p;
}

TEST_P(DbTest, NewDatabaseIsSeeded) {
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM period")).toInt(), 12);
    EXPECT_EQ(periodText(*db, 0), QStringLiteral("нет"));
    EXPECT_EQ(periodText(*db, 11), QStringLiteral("после курса лечения"));
    EXPECT_EQ(periodText(*db, 12), QString());

    const auto norms = NormRepository(*db).all();
    ASSERT_EQ(norms.size(), 20);
    for (const auto& row : norms) {
        for (std::size_t k = 0; k < 20; ++k) {
            EXPECT_LT(row.min[k], row.norm[k]);
            EXPECT_LT(row.norm[k], row.max[k]);
        }
        ASSERT_TRUE(row.LABDATANORM.has_value());
        EXPECT_TRUE(row.LABDATANORM->isEmpty());
    }
    const auto c = classifierCounts(*db);
    EXPECT_GT(c.classes, 0);
    EXPECT_GT(c.diseases, c.categories - 1);
    EXPECT_EQ(diseaseName(*db, QStringLiteral("I21.0")),
              QStringLiteral("Острый трансмуральный инфаркт передней стенки миокарда"));
    EXPECT_EQ(diseaseName(*db, QStringLiteral("X99")), QString());
}

TEST_P(FileDbTest, ReopeningKeepsContentAndForeignFilesAreRefused) {
    PatientRepository(*db).insert(patient("Иванов", "Иван", "Иванович", "1950-01-01 00:00:00"));
    db.reset();
    db = Database::open(path(QStringLiteral("Torvel_Base.db")), Database::Mode::OpenExisting);
    EXPECT_EQ(PatientRepository(*db).count(), 1);

    QFile garbage(path(QStringLiteral("garbage.db")));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write(QByteArray(5000, 'x'));
    garbage.close();
    EXPECT_THROW(Database::open(garbage.fileName()), DbError);
    EXPECT_THROW(Database::open(path(QStringLiteral("missing.db")), Database::Mode::OpenExisting), DbError);
}

TEST_P(DbTest, NormRowFallsBackToTheLastRow) {
    const NormRepository norms(*db);
    const auto row = norms.find(40, false);
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->AGE, 40);
    EXPECT_FALSE(row->SEX);
    const auto none = norms.find(41, true);
    ASSERT_TRUE(none.has_value());
    EXPECT_EQ(none->rowId, norms.all().back().rowId);

    auto bad = *row;
    bad.min[3] = bad.norm[3];
    EXPECT_THROW(norms.update(bad), DbError);
}

TEST_P(DbTest, PatientTextsKeepTheirWidthsWithAClearError) {
    const PatientRepository patients(*db);
    auto p = patient("Иванов", "Иван", "Иванович", "1950-01-01 00:00:00");
    p.NIB = QStringLiteral("1234567890");  // 10 > 9
    try {
        patients.insert(p);
        FAIL() << "a too wide case-history number was stored";
    } catch (const DbError& e) {
        EXPECT_NE(QString::fromStdString(e.what()).indexOf(QStringLiteral("Номер истории болезни")), -1)
            << e.what();
    }
    EXPECT_EQ(patients.count(), 0);
    p.NIB = QStringLiteral("123456789");
    p.F = QString(20, QChar(0x0416));  // twenty Cyrillic letters fit
    EXPECT_GT(patients.insert(p), 0);
}

TEST(PatientNames, RulesOfThePatientDialog) {
    EXPECT_EQ(checkPatientNames(patient("Иванов-Петров", "", "", "1950-01-01 00:00:00")), QString());
    EXPECT_EQ(checkPatientNames(patient("ёлкина", "", "", "1950-01-01 00:00:00")), QString());
    EXPECT_NE(checkPatientNames(patient("", " ", "", "1950-01-01 00:00:00")), QString());
    EXPECT_NE(checkPatientNames(patient("Ivanov", "", "", "1950-01-01 00:00:00")), QString());
    EXPECT_EQ(checkPatientNames(patient("Ёлкина", "", "", "1950-01-01 00:00:00")), QString());
    // Above the Cyrillic block, or Cyrillic but not Russian, anywhere in the name.
    for (const char* name : {"Ли中", "中Ли", "Ѐлкина", "Ёлкина\u00A0"}) {
        EXPECT_NE(checkPatientNames(patient(name, "", "", "1950-01-01 00:00:00")), QString()) << name;
    }
}

TEST_P(DbTest, PatientListOrdersAndCalculatedColumns) {
    const PatientRepository patients(*db);
    auto a = patient("Борисов", "Яков", "Ильич", "1980-06-15 00:00:00");
    a.ND1 = QStringLiteral("I10");
    a.ND2 = QStringLiteral("NOPE");
    patients.insert(a);
    patients.insert(patient("Антонов", "Пётр", "", "2001-01-01 00:00:00"));
    const QDateTime now = at("2026-12-12 10:00:00");

    const auto byName = patients.list(PatientOrder::F, -1, 0, now, ',');
    ASSERT_EQ(byName.size(), 2);
    EXPECT_EQ(byName[0].patient.F, QStringLiteral("Антонов"));
    EXPECT_EQ(byName[1].ND1T, QStringLiteral("Эссенциальная [первичная] гипертензия"));
    EXPECT_EQ(byName[1].ND2T, QString());
    EXPECT_EQ(patients.list(PatientOrder::I, 1, 0, now)[0].patient.I, QStringLiteral("Пётр"));
    EXPECT_EQ(patients.list(PatientOrder::DATAR, 1, 1, now)[0].patient.F, QStringLiteral("Антонов"));

    EXPECT_EQ(ageOf(at("2026-12-12 00:00:00"), now, ','), QStringLiteral("0 лет"));
    EXPECT_EQ(ageOf(at("1980-06-15 00:00:00"), now, ','), QStringLiteral("46,5 лет"));
    EXPECT_EQ(ageOf(at("1980-06-15 00:00:00"), now, '.'), QStringLiteral("46.5 лет"));
}

TEST_P(DbTest, DeletingAPatientTakesItsStudiesInOneGo) {
    const PatientRepository patients(*db);
    const StudyRepository studies(*db);
    const auto keep = patients.insert(patient("Первый", "", "", "1950-01-01 00:00:00"));
    const auto gone = patients.insert(patient("Второй", "", "", "1950-01-01 00:00:00"));
    studies.create(keep, at("2020-01-01 10:00:00"), 0);
    studies.create(gone, at("2020-01-01 10:00:00"), 0);
    studies.create(gone, at("2020-01-02 10:00:00"), 1);
    patients.remove(gone);
    EXPECT_EQ(patients.count(), 1);
    EXPECT_EQ(studies.countAll(), 1);
    EXPECT_EQ(studies.countForPatient(keep), 1);
}

TEST_P(DbTest, StudyRowGrowsPointByPointAndKeepsUnwrittenFields) {
    const StudyRepository studies(*db);
    const auto nn = PatientRepository(*db).insert(patient("Ким", "", "", "1950-01-01 00:00:00"));
    const auto later = studies.create(nn, at("2021-05-01 09:00:00"), 3);
    const auto id = studies.create(nn, at("2021-04-01 09:00:00"), 99);

    IndicatorFields first{};
    first[0] = 500;
    first[13] = 500;
    studies.storePoint(id, QByteArray("\xF4\x01", 2), first);
    IndicatorFields second{};
    second[0] = 500;
    second[1] = 510;
    studies.storePoint(id, QByteArray("\xF4\x01\xFE\x01", 4), second);

    const auto rows = studies.listForPatient(nn);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].study.ID, id);  // time order
    EXPECT_EQ(rows[1].study.ID, later);
    const auto& s = rows[0].study;
    EXPECT_EQ(s.LABDATA, QByteArray("\xF4\x01\xFE\x01", 4));
    EXPECT_EQ(s.D[0], 500.0);
    EXPECT_EQ(s.D[1], 510.0);
    EXPECT_EQ(s.D[13], 500.0);  // written by the first point, kept by the second
    EXPECT_FALSE(s.D[2].has_value());
    EXPECT_EQ(rows[0].TIMEISSL, QStringLiteral("0,2 мин"));
    EXPECT_EQ(rows[0].KPT, QString());  // no period 99
    EXPECT_EQ(rows[1].KPT, QStringLiteral("начало операции"));
    EXPECT_EQ(rows[1].TIMEISSL, QStringLiteral("0,0 мин"));  // no curve yet
    EXPECT_THROW(studies.storePoint(id + 100, QByteArray("\x01\x00", 2), first), DbError);
}

TEST_P(DbTest, PeriodAndDateOfAStudyChangeInPlace) {
    const StudyRepository studies(*db);
    const auto nn = PatientRepository(*db).insert(patient("Ким", "", "", "1950-01-01 00:00:00"));
    const auto id = studies.create(nn, at("2021-04-01 09:00:00"), 0);
    studies.setPeriod(id, 1);
    EXPECT_EQ(studies.listForPatient(nn)[0].KPT, QStringLiteral("при поступлении"));
    studies.setDate(id, at("2021-04-02 10:30:00"));
    EXPECT_EQ(studies.get(id)->DATAI, at("2021-04-02 10:30:00"));
    EXPECT_THROW(studies.setPeriod(id, 12), DbError);
    EXPECT_THROW(studies.setPeriod(id, -1), DbError);
    EXPECT_THROW(studies.setPeriod(id + 1, 2), DbError);
    EXPECT_THROW(studies.setDate(id, QDateTime()), DbError);
    EXPECT_EQ(studies.get(id)->KP, 1);
}

// The store a run writes through: every point rewrites the whole row; a database
// error comes back as a result, never as an exception into the run.
TEST_P(DbTest, StudyStoreTurnsDatabaseErrorsIntoResults) {
    const auto nn = PatientRepository(*db).insert(patient("Ким", "", "", "1950-01-01 00:00:00"));
    acquisition::io::DatabaseStudyStore store(*db, [nn] { return nn; });
    std::int64_t row = 0;
    ASSERT_TRUE(store.createStudy(4, row).ok);
    IndicatorFields fields{};
    fields[0] = 500;
    EXPECT_TRUE(store.storePoint(row, Blob{0xF4, 0x01, 0xF5, 0x01}, fields).ok);
    const auto s = StudyRepository(*db).get(row);
    EXPECT_EQ(s->NN, nn);
    EXPECT_EQ(s->KP, 4);
    EXPECT_EQ(s->LABDATA, QByteArray("\xF4\x01\xF5\x01", 4));
    EXPECT_EQ(s->D[0], 500.0);
    StudyRepository(*db).remove(row);
    const auto lost = store.storePoint(row, Blob{0xF4, 0x01}, fields);
    EXPECT_FALSE(lost.ok);
    EXPECT_NE(lost.error.find("не найдена"), std::string::npos) << lost.error;
}

// The end of a study queues it for the LIS in its last write, while the settings ask for it.
TEST_P(DbTest, StudyStoreQueuesAFinishedStudyForTheLisWhenAsked) {
    const auto nn = PatientRepository(*db).insert(patient("Ким", "", "", "1950-01-01 00:00:00"));
    acquisition::io::DatabaseStudyStore store(*db, [nn] { return nn; });
    bool wanted = false;
    store.setQueueForLis([&wanted] { return wanted; });
    const LisQueue queue(*db);
    for (const bool queued : {false, true}) {
        wanted = queued;
        std::int64_t row = 0;
        ASSERT_TRUE(store.createStudy(0, row).ok);
        IndicatorFields fields{};
        fields[0] = 500;
        ASSERT_TRUE(store.storePoint(row, Blob{0xF4, 0x01}, fields).ok);
        ASSERT_TRUE(store.finishStudy(row, Blob{0xF4, 0x01, 0xF5, 0x01}, fields).ok);
        EXPECT_EQ(StudyRepository(*db).get(row)->LABDATA,
                  QByteArray(queued ? "\xF4\x01\xF5\x01" : "\xF4\x01", queued ? 4 : 2));
        EXPECT_EQ(queue.stateOfStudy(row), queued ? std::optional(LisQueue::State::Waiting) : std::nullopt);
    }
}

// After the curve restarted (its start was found) the next write holds only what the new pass found;
// the writes after it keep unwritten fields again.
TEST_P(DbTest, StudyStoreEmptiesTheFieldsOfTheCurveBeforeItsStart) {
    const auto nn = PatientRepository(*db).insert(patient("Ким", "", "", "1950-01-01 00:00:00"));
    acquisition::io::DatabaseStudyStore store(*db, [nn] { return nn; });
    std::int64_t row = 0;
    ASSERT_TRUE(store.createStudy(0, row).ok);
    IndicatorFields junk{};
    for (const int k : {1, 5, 6, 7, 16, 17}) {
        junk[static_cast<std::size_t>(k - 1)] = 0.0;
    }
    ASSERT_TRUE(store.storePoint(row, Blob{0x00, 0x00, 0x58, 0x02}, junk).ok);
    store.curveRestarted(row);
    IndicatorFields a0{};
    a0[0] = 600;
    ASSERT_TRUE(store.storePoint(row, Blob{0x58, 0x02}, a0).ok);
    IndicatorFields a1{};
    a1[1] = 600;
    ASSERT_TRUE(store.storePoint(row, Blob{0x58, 0x02, 0x58, 0x02}, a1).ok);
    const auto s = StudyRepository(*db).get(row);
    EXPECT_EQ(s->LABDATA, QByteArray("\x58\x02\x58\x02", 4));
    EXPECT_EQ(s->D[0], 600.0);  // kept by the last write
    EXPECT_EQ(s->D[1], 600.0);
    for (const int k : {5, 6, 7, 16, 17}) {
        EXPECT_FALSE(s->D[static_cast<std::size_t>(k - 1)].has_value()) << "slot " << k;
    }
}

TEST_P(DbTest, DurationOf705Samples) {
    const StudyRepository studies(*db);
    Study s;
    s.NN = 1;
    s.DATAI = at("2020-01-01 00:00:00");
    s.LABDATA = QByteArray(1410, '\x01');
    studies.insert(s);
    s.DATAI = at("2020-01-02 00:00:00");
    s.LABDATA = QByteArray("", 0);
    studies.insert(s);
    const auto rows = studies.listForPatient(1);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].TIMEISSL, QStringLiteral("70,5 мин"));
    EXPECT_EQ(rows[1].TIMEISSL, QStringLiteral("0,0 мин"));
    ASSERT_TRUE(rows[1].study.LABDATA.has_value());  // empty, not NULL
    EXPECT_TRUE(rows[1].study.LABDATA->isEmpty());
}

TEST_P(FileDbTest, CopiesAreConsistentAndFailuresAreReported) {
    PatientRepository(*db).insert(patient("Копия", "", "", "1950-01-01 00:00:00"));
    loginCopy(*db);
    loginCopy(*db);  // replaces the previous backup
    const auto backup = Database::open(backupFileOf(*db), Database::Mode::OpenExisting);
    EXPECT_EQ(PatientRepository(*backup).count(), 1);
    EXPECT_EQ(backup->scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));

    EXPECT_THROW(copyDatabase(*db, path(QStringLiteral("no/such/folder/copy.db"))), DbError);
    EXPECT_THROW(copyDatabase(*db, db->fileName()), DbError);
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("copy.db.tmp"))));
}

// Under any spelling (a symlinked folder, "..", a hard link, the log beside it)
// a copy never renames over the database that studies write to.
TEST_P(FileDbTest, CopyNeverReplacesTheLiveDatabase) {
    PatientRepository(*db).insert(patient("Живой", "Пациент", "", "1950-01-01 00:00:00"));
    const QString linked = path(QStringLiteral("linked"));
    ASSERT_TRUE(QFile::link(dir_.path(), linked));
    ASSERT_TRUE(QFile::link(db->fileName(), path(QStringLiteral("alias.db"))));
    ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("sub")));
    const QString spellings[] = {
        linked + QStringLiteral("/Torvel_Base.db"),
        path(QStringLiteral("sub/../Torvel_Base.db")),
        path(QStringLiteral("alias.db")),
        db->fileName() + QStringLiteral("-wal"),
        linked + QStringLiteral("/Torvel_Base.db-shm"),
    };
    for (const QString& target : spellings) {
        try {
            copyDatabase(*db, target);
            ADD_FAILURE() << target.toStdString();
        } catch (const DbError& e) {
            EXPECT_NE(std::string(e.what()).find("поверх самой базы"), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(PatientRepository(*db).count(), 1);
    EXPECT_EQ(db->scalar(QStringLiteral("PRAGMA quick_check")).toString(), QStringLiteral("ok"));
    EXPECT_THROW(copyDatabase(*db, path(QStringLiteral("sub"))), DbError);  // a folder is no file
}

// A newer database is refused untouched; one without a version number is upgraded.
TEST_P(DbTest, SchemaVersionIsKeptChecked) {
    EXPECT_EQ(readSchemaVersion(*db), kSchemaVersion);
    writeSchemaVersion(*db, 0);
    reopen();
    EXPECT_EQ(readSchemaVersion(*db), kSchemaVersion);

    writeSchemaVersion(*db, kSchemaVersion + 1);
    PatientRepository(*db).insert(patient("Новый", "", "", "1950-01-01 00:00:00"));
    QByteArray before;
    if (!onServer()) {
        db->exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        QFile f(db->fileName());
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        before = f.readAll();
    }
    db.reset();
    try {
        db = Database::open(address_);
        ADD_FAILURE();
    } catch (const DbError& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find(std::to_string(kSchemaVersion + 1)), std::string::npos) << what;
        EXPECT_NE(what.find("до " + std::to_string(kSchemaVersion)), std::string::npos) << what;
    }
    if (!onServer()) {
        QFile f(address_.file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), before);
        return;
    }
    // The server database is left as it was.
    EXPECT_EQ(server_->rawScalar(QStringLiteral("SELECT max(version) FROM schema_version")).toInt(),
              kSchemaVersion + 1);
    EXPECT_EQ(server_->rawScalar(QStringLiteral("SELECT count(*) FROM patients")).toInt(), 1);
}

// Names sort as a Russian reader expects: case-insensitive, Ё with Е, in the
// data layer (the command line and the window share it); a database of the
// previous version gets the sort keys when it is opened.
TEST_P(DbTest, NamesSortInRussianAlphabeticalOrderAlsoAfterAnUpgrade) {
    const char* const names[] = {"яковлев", "Ёлкин", "Абрамов", "ежов", "Ефимов", "Жуков",
                                 "елисеев", "Юрьев", "Ёжиков",  "Я",    "аб-вв"};
    const QStringList expected = {"аб-вв",  "Абрамов", "Ёжиков", "ежов", "елисеев", "Ёлкин",
                                  "Ефимов", "Жуков",   "Юрьев",  "Я",    "яковлев"};
    const auto sorted = [this] {
        QStringList got;
        for (const auto& v : PatientRepository(*db).list(PatientOrder::F)) {
            got << v.patient.F;
        }
        return got;
    };
    for (const char* n : names) {
        PatientRepository(*db).insert(patient(n, "Имя", "", "1950-01-01 00:00:00"));
    }
    EXPECT_EQ(sorted(), expected);

    // The same rows in a database of version 1: no keys, sorted by raw text.
    for (const char* index : {"patients_f_key", "patients_i_key", "patients_o_key"}) {
        db->exec(QStringLiteral("DROP INDEX %1").arg(QLatin1String(index)));
    }
    for (const char* column : {"F_KEY", "I_KEY", "O_KEY"}) {
        db->exec(QStringLiteral("ALTER TABLE patients DROP COLUMN %1").arg(QLatin1String(column)));
    }
    db->exec(QStringLiteral("CREATE INDEX patients_f ON patients (F)"));
    writeSchemaVersion(*db, 1);
    reopen();
    EXPECT_EQ(readSchemaVersion(*db), kSchemaVersion);
    EXPECT_EQ(sorted(), expected);
    const QString indexes =
        onServer() ? QStringLiteral("SELECT count(*) FROM pg_indexes WHERE indexname = 'patients_f'")
                   : QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'patients_f'");
    EXPECT_EQ(db->scalar(indexes).toInt(), 0);
}

// The row of a patient in each order is where the list shows it, on either back-end
// (both put an empty birth date or history number first).
TEST_P(DbTest, PositionOfAPatientIsItsRowInEveryOrder) {
    const PatientRepository patients(*db);
    const char* const rows[][3] = {
        {"Жуков", "1950-01-01 00:00:00", "12"},    {"ежов", nullptr, nullptr},
        {"Абрамов", "1950-01-01 00:00:00", "7"},   {"Жуков", nullptr, "3"},
        {"Ёлкин", "1930-05-05 00:00:00", nullptr},
    };
    for (const auto& r : rows) {
        Patient p = patient(r[0], "Олег", "", r[1] != nullptr ? r[1] : "");
        if (r[1] == nullptr) {
            p.DATAR = QDateTime();
        }
        p.NIB = r[2] != nullptr ? QString::fromLatin1(r[2]) : QString();
        patients.insert(p);
    }
    for (const auto order : {PatientOrder::F, PatientOrder::I, PatientOrder::O, PatientOrder::DATAR,
                             PatientOrder::NIB, PatientOrder::ND1, PatientOrder::ND2}) {
        const auto list = patients.list(order);
        ASSERT_EQ(list.size(), 5);
        if (order == PatientOrder::DATAR || order == PatientOrder::NIB) {
            EXPECT_EQ(list[0].patient.F, QStringLiteral("ежов"));  // empty, the lower number of the two
        }
        for (int i = 0; i < list.size(); ++i) {
            EXPECT_EQ(patients.positionOf(list[i].patient.NN, order), i)
                << patientOrderColumn(order).toStdString() << " " << list[i].patient.F.toStdString();
        }
    }
    EXPECT_EQ(patients.positionOf(999999, PatientOrder::DATAR), -1);
}

// A full disk and a read-only folder are named as such, not as "not a database".
TEST_P(FileDbTest, FullDiskAndReadOnlyFolderAreNamed) {
    db->exec(QStringLiteral("PRAGMA max_page_count=%1")
                 .arg(db->scalar(QStringLiteral("PRAGMA page_count")).toInt()));
    Patient big = patient("Большой", "Файл", "", "1950-01-01 00:00:00");
    big.INF = QByteArray(1 << 20, 'x');
    try {
        PatientRepository(*db).insert(big);
        ADD_FAILURE();
    } catch (const DbError& e) {
        EXPECT_NE(std::string(e.what()).find("нет свободного места"), std::string::npos) << e.what();
    }

    if (::geteuid() == 0) {
        return;  // permissions do not bind root: a read-only folder is then writable after all
    }
    const QString folder = path(QStringLiteral("readonly"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile(folder).setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    try {
        Database::open(folder + QStringLiteral("/Torvel_Base.db"));
        ADD_FAILURE() << "opened in a read-only folder";
    } catch (const DbError& e) {
        EXPECT_NE(std::string(e.what()).find("только для чтения"), std::string::npos) << e.what();
    }
    QFile(folder).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Ends every other connection to the test's database (the program's), waiting until they are gone.
void dropProgramConnections(const torvel::testing::ServerDatabase& server) {
    server.rawScalar(
        QStringLiteral("SELECT count(pg_terminate_backend(pid, 5000)) FROM pg_stat_activity "
                       "WHERE datname = current_database() AND pid <> pg_backend_pid()"));
}

class ServerDbTest : public DbTest {};

// The server drops the program's connection in the middle of a study: the data
// layer opens a new one, and the study's store writes the whole row on it.
TEST_P(ServerDbTest, StudyStoreCatchesUpOnANewConnection) {
    const auto nn = PatientRepository(*db).insert(patient("Ким", "", "", "1950-01-01 00:00:00"));
    EXPECT_FALSE(db->reconnect());  // nothing lost, nothing to do
    acquisition::io::DatabaseStudyStore store(*db, [nn] { return nn; });
    std::int64_t row = 0;
    ASSERT_TRUE(store.createStudy(0, row).ok);
    ASSERT_TRUE(store.storePoint(row, Blob{0x01, 0x00}, {}).ok);
    dropProgramConnections(*server_);
    const auto r = store.storePoint(row, Blob{0x01, 0x00, 0x02, 0x00}, {});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(store.unstoredRows().empty());
    EXPECT_EQ(StudyRepository(*db).get(row)->LABDATA, QByteArray("\x01\x00\x02\x00", 4));

    // A new study starts on a connection dropped while nothing was written.
    dropProgramConnections(*server_);
    std::int64_t next = 0;
    const auto created = store.createStudy(1, next);
    ASSERT_TRUE(created.ok) << created.error;
    EXPECT_GT(next, row);
}

// A full disk: a study row that cannot be committed is not reported as created,
// an import leaves no row without its curve, and a point that does not fit is
// kept and written once there is room again.
TEST_P(FileDbTest, FullDiskIsNamedAndNothingIsHalfStored) {
    const auto nn = PatientRepository(*db).insert(patient("Ким", "", "", "1950-01-01 00:00:00"));
    acquisition::io::DatabaseStudyStore store(*db, [nn] { return nn; });
    std::int64_t first = 0;
    ASSERT_TRUE(store.createStudy(0, first).ok);
    db->exec(QStringLiteral("PRAGMA max_page_count=%1")
                 .arg(db->scalar(QStringLiteral("PRAGMA page_count")).toInt() + 2));
    const StudyRepository studies(*db);
    acquisition::StoreResult full;
    std::int64_t row = 0;
    for (int i = 0; i < 10000 && full.ok; ++i) {
        const int before = studies.countAll();
        full = store.createStudy(0, row);
        EXPECT_EQ(studies.countAll(), before + (full.ok ? 1 : 0));
    }
    ASSERT_FALSE(full.ok);
    EXPECT_EQ(row, 0);
    EXPECT_NE(full.error.find("нет свободного места"), std::string::npos) << full.error;

    const int rows = studies.countAll();
    const Blob curve(40000, 0x01);
    std::int64_t imported = 0;
    EXPECT_FALSE(store.storeStudy(0, curve, {}, imported).ok);
    EXPECT_EQ(studies.countAll(), rows);

    const auto point = store.storePoint(first, curve, {});
    EXPECT_FALSE(point.ok);
    EXPECT_NE(point.error.find("нет свободного места"), std::string::npos) << point.error;
    EXPECT_EQ(store.unstoredRows(), std::vector<std::int64_t>{first});
    EXPECT_TRUE(store.retryUnstored().empty());

    db->exec(QStringLiteral("PRAGMA max_page_count=1000000"));
    EXPECT_EQ(store.retryUnstored(), std::vector<std::int64_t>{first});
    EXPECT_TRUE(store.unstoredRows().empty());
    EXPECT_EQ(studies.get(first)->LABDATA->size(), 40000);
    ASSERT_TRUE(store.storeStudy(0, curve, {}, imported).ok);
    EXPECT_EQ(studies.get(imported)->LABDATA->size(), 40000);
}

// A curve the database would not take goes into the program's Data folder,
// created when missing, or else into the user's data folder.
TEST(KeptCurve, GoesWhereItCanAlwaysBeWritten) {
    QStandardPaths::setTestModeEnabled(true);
    const QTemporaryDir dir;
    const std::filesystem::path root = dir.path().toStdString();
    const Blob blob{0x01, 0x00, 0x02, 0x00};
    const auto inData = acquisition::io::keepUnstoredCurve(root / "Data", 7, blob);
    ASSERT_TRUE(inData.problem.empty()) << inData.problem;
    EXPECT_EQ(inData.file.parent_path(), root / "Data");
    QFile written(QString::fromStdString(inData.file.string()));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("1\n2\n"));

    // A folder that cannot be made: a file stands where its parent would be.
    QFile blocker(dir.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const auto elsewhere = acquisition::io::keepUnstoredCurve(root / "blocker" / "Data", 8, blob);
    ASSERT_TRUE(elsewhere.problem.empty()) << elsewhere.problem;
    EXPECT_EQ(elsewhere.file.parent_path(), acquisition::io::userCurveFolder());
    EXPECT_TRUE(std::filesystem::exists(elsewhere.file));
    std::filesystem::remove(elsewhere.file);
}

// A row an outage left short when the program did not outlive it is completed at the next start
// from the curve kept beside the database; rows that are whole or hold another curve stay as they are.
TEST_P(DbTest, ShortRowsAreCompletedFromTheirKeptCurves) {
    const auto nn = PatientRepository(*db).insert(patient("Ким", "", "", "1950-01-01 00:00:00"));
    const StudyRepository studies(*db);
    const auto rowWith = [&](const Blob& blob) {
        const auto id = studies.create(nn, nowLocal(), 0);
        StudyPointWriter(*db, id).store(
            QByteArray(reinterpret_cast<const char*>(blob.data()), static_cast<qsizetype>(blob.size())), {});
        return id;
    };
    const Blob begun{0x0A, 0x00, 0x0B, 0x00};
    const auto shortRow = rowWith(begun);
    const auto otherCurve = rowWith(Blob{0x63, 0x00});
    const auto wholeRow = rowWith(Blob{0x0A, 0x00, 0x0B, 0x00, 0x0C, 0x00});
    const std::filesystem::path data = path(QStringLiteral("kept")).toStdString();
    std::filesystem::create_directories(data);
    const auto keep = [&](std::int64_t row, const char* text) {
        std::ofstream(data / ("Torvel_Study_" + std::to_string(row) + "_20261213-101500.txt")) << text;
    };
    keep(shortRow, "10\n11\n12\n13\n");
    keep(otherCurve, "10\n11\n12\n");
    keep(wholeRow, "10\n11\n");
    keep(999999, "10\n");
    std::ofstream(data / "Torvel_Study_notes.txt") << "not a kept curve";

    const auto first = acquisition::io::completeFromKeptCurves(*db, data, IndicatorSettings{});
    ASSERT_EQ(first.completed.size(), 1U);
    EXPECT_EQ(first.completed[0].row, shortRow);
    EXPECT_TRUE(first.problems.empty());
    EXPECT_EQ(studies.get(shortRow)->LABDATA, QByteArray("\x0A\x00\x0B\x00\x0C\x00\x0D\x00", 8));
    EXPECT_EQ(studies.get(otherCurve)->LABDATA, QByteArray("\x63\x00", 2));
    EXPECT_EQ(studies.get(wholeRow)->LABDATA->size(), 6);
    // Done once: the next start finds every row whole.
    EXPECT_TRUE(acquisition::io::completeFromKeptCurves(*db, data, IndicatorSettings{}).completed.empty());
}

TORVEL_ON_BOTH_BACKENDS(DbTest);
TORVEL_ON_FILES(FileDbTest);
INSTANTIATE_TEST_SUITE_P(, ServerDbTest, ::testing::Values(Backend::Postgres), backendName);

}  // namespace
}  // namespace torvel::db
