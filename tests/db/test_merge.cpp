#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QSqlQuery>

#include <cstring>

#include "db/backup.h"
#include "db/merge.h"
#include "db/merge_source.h"
#include "db/patients.h"
#include "db/studies.h"
#include "db_test_support.h"

namespace torvel::db {
namespace {

using testing::at;
using testing::Backend;
using testing::backendName;
using testing::DbTest;
using testing::kAccessFixtures;
using testing::sha256;

std::uint64_t bits(double d) {
    std::uint64_t b = 0;
    std::memcpy(&b, &d, sizeof b);
    return b;
}

class MergeTest : public DbTest {
  protected:
    [[nodiscard]] int patients() const { return PatientRepository(*db).count(); }
    [[nodiscard]] int studies() const { return StudyRepository(*db).countAll(); }
    // Studies of the patient with this surname and patronymic.
    [[nodiscard]] QVector<StudyView> studiesOf(const char* surname) const {
        for (const auto& v : PatientRepository(*db).list(PatientOrder::F)) {
            if (v.patient.F == QString::fromUtf8(surname)) {
                return StudyRepository(*db).listForPatient(v.patient.NN);
            }
        }
        return {};
    }
    // The database as a file of ours: itself, or the copy a server database writes.
    [[nodiscard]] QString ownFile() const {
        if (!db->isServer()) {
            db->exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
            return db->fileName();
        }
        const QString file = path(QStringLiteral("snapshot.db"));
        copyDatabase(*db, file);
        return file;
    }
};

TEST_P(MergeTest, AccessFileIntoAnEmptyDatabase) {
    const auto counts = mergeDatabase(*db, kAccessFixtures + "/legacy_ok.mdb");
    EXPECT_EQ(counts.addedPatients, 5);
    EXPECT_EQ(counts.addedStudies, 12);  // S8 and S10 start with another study, in another period
    EXPECT_EQ(counts.samePatients, 1);
    EXPECT_EQ(counts.sameStudies, 0);
    EXPECT_EQ(
        mergeMessage(counts),
        QStringLiteral("Добавление данных из новой базы успешно завершено!\rДобавлено новых пациентов: 5\r"
                       "Добавлено новых исследований: 12\rЧисло одинаковых пациентов: 1\r"
                       "Число одинаковых исследований: 0"));

    const auto list = PatientRepository(*db).list(PatientOrder::F);
    ASSERT_EQ(list.size(), 5);
    for (const auto& v : list) {
        const auto& p = v.patient;
        if (p.F == QStringLiteral("Иванов")) {
            EXPECT_EQ(p.I, QStringLiteral("Пётр"));
            EXPECT_EQ(p.DATAR, at("1948-03-15 00:00:00"));
            EXPECT_TRUE(p.SEX);
            EXPECT_EQ(p.NIB, QStringLiteral("1523/01"));
            ASSERT_TRUE(p.INF.has_value());
            EXPECT_EQ(sha256(*p.INF),
                      QStringLiteral("baedb0fa3eb4eda286b599ff256beb232692086d9140e96525b900d5ce7e0c71"));
        } else if (p.F == QStringLiteral("Щербакова")) {
            ASSERT_TRUE(p.INF.has_value());
            EXPECT_EQ(p.INF->size(), 4677);
            EXPECT_EQ(sha256(*p.INF),
                      QStringLiteral("759a0c6076c5377f3fd34fee60dd0e885d3d83c90a39254d60a18c01342f8d62"));
        } else if (p.F == QStringLiteral("Ким")) {
            EXPECT_EQ(p.O, QStringLiteral(""));
            EXPECT_EQ(p.DATAR, at("2020-02-29 00:00:00"));
            EXPECT_FALSE(p.INF.has_value());
        } else if (p.F == QStringLiteral("Кузнецов")) {
            // The first of the duplicate pair is kept as it was.
            EXPECT_TRUE(p.SEX);
            EXPECT_EQ(p.NIB, QStringLiteral("4417/02"));
            EXPECT_EQ(p.ND1, QStringLiteral("I21.0"));
        } else if (p.F == QStringLiteral("Ёлкина")) {
            EXPECT_TRUE(p.ND1.isNull());
        }
    }

    const auto ivanov = studiesOf("Иванов");
    ASSERT_EQ(ivanov.size(), 4);
    EXPECT_EQ(sha256(*ivanov[0].study.LABDATA),
              QStringLiteral("ba163e51cdce45f4ca7e4f6b2057f5891b31562dddeb3ef431b7304748802c28"));
    EXPECT_EQ(ivanov[0].study.DATAI, at("2001-09-14 10:23:47"));
    EXPECT_EQ(bits(*ivanov[0].study.D[6]), bits(64.76));
    const auto& s2 = ivanov[1].study;
    EXPECT_EQ(s2.DATAI, at("2003-02-03 08:05:09"));
    EXPECT_EQ(sha256(*s2.LABDATA),
              QStringLiteral("71efb4e1b4cf996967bd38bb0c687eb2b2da77e28442a31a2800040dc5ac9969"));
    EXPECT_EQ(bits(*s2.D[2]), bits(1.0 / 3.0));
    EXPECT_EQ(bits(*s2.D[16]), bits(1.0 / 7.0));  // text would lose the last unit
    EXPECT_EQ(bits(*s2.D[4]), bits(1e-7));
    EXPECT_EQ(bits(*s2.D[12]), bits(-1e10));
    EXPECT_FALSE(s2.D[3].has_value());
    ASSERT_TRUE(ivanov[2].study.LABDATA.has_value());  // S3: empty, not NULL
    EXPECT_TRUE(ivanov[2].study.LABDATA->isEmpty());
    EXPECT_EQ(ivanov[2].study.DATAI, at("2010-12-31 23:59:59"));
    EXPECT_EQ(ivanov[3].study.LABDATA->size(), 15);  // odd size kept
    EXPECT_EQ(ivanov[3].study.KP, 3);

    const auto shcherbakova = studiesOf("Щербакова");
    ASSERT_EQ(shcherbakova.size(), 2);
    EXPECT_FALSE(shcherbakova[1].study.LABDATA.has_value());  // S6 keeps its NULL

    const auto kuznetsov = studiesOf("Кузнецов");
    ASSERT_EQ(kuznetsov.size(), 6);
    QVector<int> kps;
    for (const auto& v : kuznetsov) {
        kps << *v.study.KP;
    }
    EXPECT_EQ(kps, (QVector<int>{6, 7, 8, 9, 10, 11}));
    EXPECT_EQ(kuznetsov[1].study.LABDATA->size(), 1400);
    EXPECT_EQ(kuznetsov[2].study.LABDATA->size(), 2002);
}

TEST_P(MergeTest, MergingTwiceAddsNothing) {
    mergeDatabase(*db, kAccessFixtures + "/legacy_ok.mdb");
    const auto again = mergeDatabase(*db, kAccessFixtures + "/legacy_ok.mdb");
    EXPECT_EQ(again.addedPatients, 0);
    EXPECT_EQ(again.addedStudies, 0);
    EXPECT_EQ(again.samePatients, 6);
    EXPECT_EQ(again.sameStudies, 12);
}

TEST_P(MergeTest, DatabaseIntoItselfIsAllIdentical) {
    mergeDatabase(*db, kAccessFixtures + "/legacy_ok.mdb");
    const auto self = mergeDatabase(*db, ownFile());
    EXPECT_EQ(self.addedPatients, 0);
    EXPECT_EQ(self.addedStudies, 0);
    EXPECT_EQ(self.samePatients, 5);
    EXPECT_EQ(self.sameStudies, 12);
}

TEST_P(MergeTest, OurOwnFormatCarriesEveryValue) {
    mergeDatabase(*db, kAccessFixtures + "/legacy_ok.mdb");
    auto target = Database::open(path(QStringLiteral("second.db")));
    const auto counts = mergeDatabase(*target, ownFile());
    EXPECT_EQ(counts.addedPatients, 5);
    EXPECT_EQ(counts.addedStudies, 12);
    const auto a =
        StudyRepository(*db).listForPatient(PatientRepository(*db).list(PatientOrder::NIB)[0].patient.NN);
    const auto b = StudyRepository(*target).listForPatient(
        PatientRepository(*target).list(PatientOrder::NIB)[0].patient.NN);
    ASSERT_EQ(a.size(), b.size());
    for (int i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].study.LABDATA, b[i].study.LABDATA);
        EXPECT_EQ(a[i].study.DATAI, b[i].study.DATAI);
        for (std::size_t k = 0; k < 20; ++k) {
            EXPECT_EQ(a[i].study.D[k].has_value(), b[i].study.D[k].has_value());
            if (a[i].study.D[k]) {
                EXPECT_EQ(bits(*a[i].study.D[k]), bits(*b[i].study.D[k]));
            }
        }
    }
}

TEST_P(MergeTest, ForeignFilesAreRefusedAndNothingIsWritten) {
    PatientRepository(*db).insert(Patient{0, QStringLiteral("Свой"), {}, {}, {}, true, {}, {}, {}, {}});
    QFile garbage(path(QStringLiteral("garbage.mdb")));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write(QByteArray(4096, '\x5a'));
    garbage.close();

    // A truncated Access file and a truncated database of ours.
    QFile mdb(kAccessFixtures + "/legacy_ok.mdb");
    ASSERT_TRUE(mdb.open(QIODevice::ReadOnly));
    QFile cutMdb(path(QStringLiteral("cut.mdb")));
    ASSERT_TRUE(cutMdb.open(QIODevice::WriteOnly));
    cutMdb.write(mdb.read(20000));
    cutMdb.close();
    mergeDatabase(*db, kAccessFixtures + "/legacy_ok.mdb");
    QFile own(ownFile());
    ASSERT_TRUE(own.open(QIODevice::ReadOnly));
    QFile cutOwn(path(QStringLiteral("cut.db")));
    ASSERT_TRUE(cutOwn.open(QIODevice::WriteOnly));
    cutOwn.write(own.read(own.size() / 2));
    cutOwn.close();

    const int before = patients();
    const int studiesBefore = studies();
    for (const QString& f : {kAccessFixtures + "/legacy_no_inf.mdb", kAccessFixtures + "/legacy_other.mdb",
                             garbage.fileName(), cutMdb.fileName(), cutOwn.fileName()}) {
        EXPECT_THROW(mergeDatabase(*db, f), SourceStructureError) << f.toStdString();
        EXPECT_EQ(patients(), before);
        EXPECT_EQ(studies(), studiesBefore);
    }
    try {
        mergeDatabase(*db, kAccessFixtures + "/legacy_no_inf.mdb");
    } catch (const SourceStructureError& e) {
        EXPECT_STREQ(e.what(), "Структура файла не сообветствует базе данных ЛИРА-7!");
    }
}

// A copy cut at any page boundary either merges exactly like the whole file
// (only unused pages were lost) or is refused with nothing written; it never
// merges part of the rows or a short curve.
TEST_P(MergeTest, AccessFileCutAtEveryPageIsRefusedOrWhole) {
    const auto whole = mergeDatabase(*db, kAccessFixtures + "/legacy_ok.mdb");
    const auto sums = [this] {
        QStringList all;
        QSqlQuery q(db->connection());
        q.exec(QStringLiteral("SELECT hex(LABDATA), NN, DATAI FROM labdata ORDER BY ID"));
        while (q.next()) {
            all << q.value(0).toString() + q.value(1).toString() + q.value(2).toString();
        }
        q.exec(QStringLiteral("SELECT hex(INF) FROM patients ORDER BY NN"));
        while (q.next()) {
            all << q.value(0).toString();
        }
        return sha256(all.join(QLatin1Char('|')).toUtf8());
    };
    const QString expected = sums();
    QFile mdb(kAccessFixtures + "/legacy_ok.mdb");
    ASSERT_TRUE(mdb.open(QIODevice::ReadOnly));
    const QByteArray bytes = mdb.readAll();
    int refused = 0;
    for (qsizetype pages = 1; pages * 4096 < bytes.size(); ++pages) {
        db->exec(QStringLiteral("DELETE FROM labdata"));
        db->exec(QStringLiteral("DELETE FROM patients"));
        QFile cut(path(QStringLiteral("cut-%1.mdb").arg(pages)));
        ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
        cut.write(bytes.left(pages * 4096));
        cut.close();
        try {
            const auto c = mergeDatabase(*db, cut.fileName());
            EXPECT_EQ(c.addedStudies, whole.addedStudies) << pages;
            EXPECT_EQ(c.addedPatients, whole.addedPatients) << pages;
            EXPECT_EQ(sums(), expected) << pages;
        } catch (const DbError&) {
            ++refused;
            EXPECT_EQ(patients(), 0) << pages;
            EXPECT_EQ(studies(), 0) << pages;
        }
    }
    EXPECT_GT(refused, 0);
}

// Inputs on which fuzzing once found a crash: each is refused, nothing written.
TEST_P(MergeTest, FuzzFindingsAreRefused) {
    const QDir crashes(QStringLiteral(TORVEL_FIXTURES "/fuzz/crashes"));
    const auto files = crashes.entryList(QDir::Files);
    ASSERT_FALSE(files.isEmpty());
    for (const QString& name : files) {
        EXPECT_THROW(mergeDatabase(*db, crashes.filePath(name)), DbError) << name.toStdString();
        EXPECT_EQ(patients(), 0) << name.toStdString();
    }
}

// Sources of our own format built for one rule each.
class SqliteSourceTest : public MergeTest {
  protected:
    std::unique_ptr<Database> makeSource(const char* name) {
        return Database::open(path(QString::fromLatin1(name)));
    }
    static qint64 add(const Database& d, const char* f, const char* born, bool male, const char* nib) {
        Patient p;
        p.F = QString::fromUtf8(f);
        p.I = QStringLiteral("Анна");
        p.O = QStringLiteral("");
        p.DATAR = at(born);
        p.SEX = male;
        p.NIB = QString::fromUtf8(nib);
        return PatientRepository(d).insert(p);
    }
    static void study(const Database& d, qint64 nn, const char* when, const char* curve) {
        Study s;
        s.NN = nn;
        s.DATAI = at(when);
        s.LABDATA = QByteArray(curve);
        s.KP = 1;
        StudyRepository(d).insert(s);
    }
};

TEST_P(SqliteSourceTest, DuplicateSourcePatientsMergeIntoOne) {
    auto src = makeSource("dup.db");
    const auto a = add(*src, "Петрова", "1970-01-01 00:00:00", false, "1");
    const auto b = add(*src, "Петрова", "1970-01-01 00:00:00", true, "2");
    study(*src, a, "2020-01-01 10:00:00", "ab");
    study(*src, b, "2020-01-01 10:00:00", "ab");  // the same study as a's: skipped
    study(*src, b, "2020-01-02 10:00:00", "ef");
    const auto c = mergeDatabase(*db, src->fileName());
    EXPECT_EQ(c.addedPatients, 1);
    EXPECT_EQ(c.samePatients, 1);
    EXPECT_EQ(c.addedStudies, 2);
    EXPECT_EQ(c.sameStudies, 1);
    const auto kept = PatientRepository(*db).list(PatientOrder::F)[0].patient;
    EXPECT_FALSE(kept.SEX);
    EXPECT_EQ(kept.NIB, QStringLiteral("1"));
    const auto rows = studiesOf("Петрова");
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].study.LABDATA, QByteArray("ab"));
}

TEST_P(SqliteSourceTest, MatchedPatientKeepsItsOwnColumnsAndGetsMissingStudies) {
    const auto mine = add(*db, "Орлова", "1960-05-05 00:00:00", false, "A");
    study(*db, mine, "2019-01-01 10:00:00", "mine");
    auto src = makeSource("other.db");
    const auto theirs = add(*src, "Орлова", "1960-05-05 00:00:00", true, "B");
    study(*src, theirs, "2019-01-01 10:00:00", "mine");
    study(*src, theirs, "2019-02-01 10:00:00", "new");
    const auto c = mergeDatabase(*db, src->fileName());
    EXPECT_EQ(c.samePatients, 1);
    EXPECT_EQ(c.sameStudies, 1);
    EXPECT_EQ(c.addedStudies, 1);
    const auto p = PatientRepository(*db).get(mine);
    EXPECT_FALSE(p->SEX);
    EXPECT_EQ(p->NIB, QStringLiteral("A"));
    EXPECT_EQ(StudyRepository(*db).listForPatient(mine)[0].study.LABDATA, QByteArray("mine"));
}

// Dates in the forms other programs write are read; a value that cannot be read
// refuses the whole merge with its table, row and field named.
TEST_P(SqliteSourceTest, ValuesAreReadOrTheMergeIsRefusedNamingThem) {
    struct Case {
        const char* update;
        const char* named;  // in the message; nullptr: the merge goes through
        const char* DATAI;  // the stored form, when it goes through
    };
    const Case cases[] = {
        {"UPDATE labdata SET DATAI = '2020-03-04T05:06:07'", nullptr, "2020-03-04 05:06:07"},
        {"UPDATE labdata SET DATAI = '2020-03-04 05:06:07.250'", nullptr, "2020-03-04 05:06:07"},
        {"UPDATE labdata SET DATAI = '04.03.2020 05:06:07'", nullptr, "2020-03-04 05:06:07"},
        {"UPDATE labdata SET DATAI = '04.03.2020'", nullptr, "2020-03-04 00:00:00"},
        {"UPDATE labdata SET DATAI = '2020-03-04'", nullptr, "2020-03-04 00:00:00"},
        {"UPDATE labdata SET DATAI = 'вчера'", "таблица labdata, строка 1, поле DATAI", nullptr},
        {"UPDATE patients SET DATAR = '31.02.1950'", "таблица patients, строка 1, поле DATAR", nullptr},
        {"UPDATE patients SET SEX = 2", "поле SEX", nullptr},
        {"UPDATE labdata SET KP = 12", "поле KP", nullptr},
        {"UPDATE labdata SET D05 = 'много'", "поле D05 (много)", nullptr},
        // Numbers no measurement reaches would be stored and then printed as garbage.
        {"UPDATE labdata SET D06 = 1e200", "поле D06 (1e+200)", nullptr},
        {"UPDATE labdata SET D06 = 9e999", "поле D06 (inf)", nullptr},
        {"UPDATE labdata SET D06 = 'inf'", "поле D06 (inf)", nullptr},
        {"UPDATE labdata SET D06 = 'nan'", "поле D06", nullptr},
        {"UPDATE labdata SET D06 = -1e15", "поле D06", nullptr},
        {"UPDATE labdata SET D06 = '1,797E308'", "поле D06", nullptr},
        {"UPDATE labdata SET D06 = 999999999999999", nullptr, "2020-01-01 10:00:00"},
        {"UPDATE labdata SET D06 = 4.9e-324", nullptr, "2020-01-01 10:00:00"},
        // No infinity or NaN comes in as a value, stored as a number or as a text.
        {"UPDATE labdata SET D05 = 1e999", "поле D05", nullptr},
        {"UPDATE labdata SET D06 = -1e999", "поле D06", nullptr},
        {"UPDATE labdata SET D05 = 'inf'", "поле D05 (inf)", nullptr},
        {"UPDATE labdata SET D05 = '-inf'", "поле D05", nullptr},
        {"UPDATE labdata SET D05 = 'nan'", "поле D05 (nan)", nullptr},
        {"UPDATE labdata SET D05 = 'NaN'", "поле D05", nullptr},
        {"UPDATE labdata SET D05 = '1e400'", "поле D05", nullptr},
    };
    int n = 0;
    for (const auto& c : cases) {
        db->exec(QStringLiteral("DELETE FROM labdata"));
        db->exec(QStringLiteral("DELETE FROM patients"));
        auto src = makeSource(QStringLiteral("values-%1.db").arg(++n).toLatin1().constData());
        study(*src, add(*src, "Зайцева", "1970-01-01 00:00:00", false, "1"), "2020-01-01 10:00:00", "ab");
        src->exec(QStringLiteral("PRAGMA ignore_check_constraints = ON"));
        src->exec(QString::fromUtf8(c.update));
        if (c.named == nullptr) {
            EXPECT_EQ(mergeDatabase(*db, src->fileName()).addedStudies, 1) << c.update;
            EXPECT_EQ(db->scalar(QStringLiteral("SELECT DATAI FROM labdata")).toString(),
                      QString::fromLatin1(c.DATAI))
                << c.update;
            continue;
        }
        try {
            mergeDatabase(*db, src->fileName());
            ADD_FAILURE() << c.update;
        } catch (const SourceValueError& e) {
            EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << e.what();
        }
        EXPECT_EQ(patients(), 0) << c.update;
    }
}

// Studies of one patient that start in the same second (an imported worksheet and
// studies of other periods) are different studies unless period and curve agree too.
TEST_P(SqliteSourceTest, SameSecondStudiesAreIdenticalOnlyWithTheSamePeriodAndCurve) {
    const char* const when = "2021-06-01 09:00:00";
    study(*db, add(*db, "Лебедева", "1955-02-03 00:00:00", false, "7"), when, "imported");
    auto src = makeSource("same-second.db");
    const auto theirs = add(*src, "Лебедева", "1955-02-03 00:00:00", false, "7");
    study(*src, theirs, when, "imported");  // the very same study: KP 1, the same curve
    const auto another = [&](const char* curve, std::optional<int> kp) {
        Study s;
        s.NN = theirs;
        s.DATAI = at(when);
        s.LABDATA = QByteArray(curve);
        s.KP = kp;
        StudyRepository(*src).insert(s);
    };
    another("thirty points", 2);
    another("thirty points", 3);  // the same curve in another period
    another("imported", 4);       // the same curve in another period
    another("imported", std::nullopt);
    const auto first = mergeDatabase(*db, src->fileName());
    EXPECT_EQ(first.addedStudies, 4);
    EXPECT_EQ(first.sameStudies, 1);
    EXPECT_EQ(studies(), 5);
    // Everything is there now: a second merge adds nothing.
    const auto again = mergeDatabase(*db, src->fileName());
    EXPECT_EQ(again.addedStudies, 0);
    EXPECT_EQ(again.sameStudies, 5);
    EXPECT_EQ(studies(), 5);
}

// A NUL or another control character in a source's names is refused with the
// field named, the same on both back-ends, and nothing is added.
TEST_P(SqliteSourceTest, ControlCharactersInSourceNamesAreRefused) {
    const struct {
        const char* update;
        const char* caption;
    } cases[] = {
        {"UPDATE patients SET F = 'Ива' || char(0) || 'нов'", "В поле \"Фамилия\""},
        {"UPDATE patients SET I = 'Ан' || char(10) || 'на'", "В поле \"Имя\""},
        {"UPDATE patients SET NIB = '1' || char(9) || '2'", "В поле \"Номер истории болезни\""},
    };
    int n = 0;
    for (const auto& c : cases) {
        auto src = makeSource(QStringLiteral("control-%1.db").arg(++n).toLatin1().constData());
        study(*src, add(*src, "Иванова", "1970-01-01 00:00:00", false, "1"), "2020-01-01 10:00:00", "ab");
        src->exec(QString::fromUtf8(c.update));
        try {
            mergeDatabase(*db, src->fileName());
            ADD_FAILURE() << c.update;
        } catch (const DbError& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find(c.caption), std::string::npos) << what;
            EXPECT_NE(what.find("управляющие символы"), std::string::npos) << what;
            EXPECT_EQ(what.find('\0'), std::string::npos);
        }
        EXPECT_EQ(patients(), 0) << c.update;
    }
    // Written directly, the same refusal.
    Patient p;
    p.F = QStringLiteral("Ива") + QChar(0) + QStringLiteral("нов");
    EXPECT_THROW(PatientRepository(*db).insert(p), DbError);
    EXPECT_EQ(patients(), 0);
}

// Merging reads a source and never writes it: not even its journal mode.
TEST_P(SqliteSourceTest, SourceFilesAreNeverWritten) {
    const QString file = path(QStringLiteral("foreign.db"));
    {
        QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("foreign"));
        c.setDatabaseName(file);
        ASSERT_TRUE(c.open());
        QSqlQuery(c).exec(QStringLiteral("CREATE TABLE customers (id INTEGER, name TEXT)"));
        c.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("foreign"));
    auto own = makeSource("own.db");
    add(*own, "Соколова", "1970-01-01 00:00:00", false, "1");
    own.reset();
    const auto bytesOf = [](const QString& f) {
        QFile in(f);
        return in.open(QIODevice::ReadOnly) ? sha256(in.readAll()) : QString();
    };
    QFile::remove(path(QStringLiteral("own.db-wal")));
    QFile::remove(path(QStringLiteral("own.db-shm")));
    for (const QString& f : {file, path(QStringLiteral("own.db"))}) {
        const QString before = bytesOf(f);
        try {
            mergeDatabase(*db, f);
        } catch (const DbError&) {
        }
        EXPECT_EQ(bytesOf(f), before) << f.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral("-wal")));  // still in its own journal mode
}

TEST_P(SqliteSourceTest, SourceWithoutInfColumnIsRefused) {
    auto src = makeSource("noinf.db");
    add(*src, "Белова", "1960-05-05 00:00:00", false, "A");
    src->exec(QStringLiteral("ALTER TABLE patients DROP COLUMN INF"));
    EXPECT_THROW(mergeDatabase(*db, src->fileName()), SourceStructureError);
    EXPECT_EQ(patients(), 0);
}

TEST_P(SqliteSourceTest, TooWideSourceTextRollsTheWholeMergeBack) {
    auto src = makeSource("wide.db");
    add(*src, "Первая", "1960-05-05 00:00:00", false, "A");
    add(*src, "Вторая", "1960-05-05 00:00:00", false, "B");
    // A foreign writer ignored our widths.
    src->exec(QStringLiteral("PRAGMA ignore_check_constraints = ON"));
    src->exec(QStringLiteral("UPDATE patients SET NIB = '0123456789ABC' WHERE F = 'Вторая'"));
    EXPECT_THROW(mergeDatabase(*db, src->fileName()), DbError);
    EXPECT_EQ(patients(), 0);
}

// Several workstations on one server database: a merge on one does not stop a
// study on another, and numbers given meanwhile never collide.
class SharedServerTest : public MergeTest {};

TEST_P(SharedServerTest, StudyGoesOnAndNumbersStayUniqueDuringAMerge) {
    const auto other = Database::open(address_);  // the workstation that merges
    const auto nn =
        PatientRepository(*db).insert(Patient{0, QStringLiteral("Идущий"), {}, {}, {}, true, {}, {}, {}, {}});
    const auto id = StudyRepository(*db).create(nn, at("2026-12-13 09:00:00"), 0);
    // A point that had to wait for the merge's locks would fail instead of hanging the test.
    db->setBusyTimeout(2000);
    StudyPointWriter writer(*db, id);
    QByteArray curve;
    QVector<qint64> added;
    int stored = 0;
    mergeDatabase(*other, kAccessFixtures + "/legacy_ok.mdb", [&](int, int) {
        curve.append("\xF4\x01", 2);
        IndicatorFields fields{};
        fields[0] = 500.0 + stored;
        writer.store(curve, fields);  // committed at once while the merge's transaction is open
        ++stored;
        added << PatientRepository(*db).insert(
            Patient{0, QStringLiteral("Новый"), {}, {}, {}, true, {}, {}, {}, {}});
    });
    EXPECT_EQ(stored, 6);  // once a source patient
    const auto row = StudyRepository(*db).get(id);
    EXPECT_EQ(row->LABDATA, curve);
    EXPECT_EQ(row->D[0], 505.0);
    QSet<qint64> numbers;
    for (const auto& v : PatientRepository(*db).list(PatientOrder::F)) {
        numbers.insert(v.patient.NN);
    }
    EXPECT_EQ(patients(), 1 + 5 + 6);
    EXPECT_EQ(numbers.size(), 12);
    EXPECT_EQ(studies(), 1 + 12);
}

TORVEL_ON_BOTH_BACKENDS(MergeTest);
INSTANTIATE_TEST_SUITE_P(, SharedServerTest, ::testing::Values(Backend::Postgres), backendName);
TORVEL_ON_BOTH_BACKENDS(SqliteSourceTest);

}  // namespace
}  // namespace torvel::db
