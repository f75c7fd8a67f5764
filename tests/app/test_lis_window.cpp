// Studies finished in the window against simulated analysers reach laboratory systems that are
// not ours: an HL7 listener built on a maintained HL7 library and an ASTM receiver that checks
// frame numbers and checksums, both writing what they understood as JSON lines. The expected
// field texts are worked out here from the stored row, the names table and the patient's norm row.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "core/indicators.h"
#include "core/names_table.h"
#include "db/address.h"
#include "db/database.h"
#include "db/lis_queue.h"
#include "db/norms.h"
#include "db/patients.h"
#include "db/studies.h"
#include "session/lis_sender.h"
#include "session/study_runs.h"
#include "sim_window.h"
#include "tools/lis_peers.h"

namespace torvel::app {
namespace {

using torvel::testing::PeerProcess;
using torvel::testing::SimProcess;

// Bounds against a hang, not timings: a one-minute study with its start, and the queue's drain.
constexpr int kLisStudyPatienceMs = 240000;
constexpr int kLisDrainPatienceMs = 90000;

// One run of the program on a folder and database: the window and its LIS sender built as the
// program's main() builds them.
struct LisProgram {
    LisProgram(const QTemporaryDir& dir, std::unique_ptr<db::Database> db)
        : settings(ProgramFolder{dir.path().toStdString()}),
          passwords(dir.filePath(QStringLiteral("passwords"))),
          database(std::move(db)),
          lis(*database, settings.lis, session::lisWorkstationName(dir.path())),
          window(
              settings, answers, passwords, [] {}, database.get(), &lis) {
        lis.setNames(settings.names);
        lis.start();
    }
    ~LisProgram() { lis.stop(); }
    LisProgram(const LisProgram&) = delete;
    LisProgram& operator=(const LisProgram&) = delete;

    [[nodiscard]] db::LisQueue::Counts counts() const { return db::LisQueue(*database).counts(); }

    Answers answers;
    SettingsFiles settings;
    PasswordStore passwords;
    std::unique_ptr<db::Database> database;
    session::LisSender lis;
    MainWindow window;
};

QByteArray lisSection(const char* protocol, quint16 port) {
    // Short replies and retries: the link is down for a while and must be found up soon after.
    return QByteArray("[LIS]\nEnabled=1\nProtocol=") + protocol +
           "\nHost=127.0.0.1\nPort=" + QByteArray::number(port) +
           "\nAuto_Send=1\nReply_Seconds=2\nRetry_Ceiling_Seconds=5\n";
}

// Every JSON line a peer script has written so far.
std::vector<QJsonObject> lisJsonLines(const std::filesystem::path& file) {
    std::vector<QJsonObject> lines;
    QFile f(QString::fromStdString(file.string()));
    if (!f.open(QIODevice::ReadOnly)) {
        return lines;
    }
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (!line.trimmed().isEmpty()) {
            lines.push_back(QJsonDocument::fromJson(line).object());
        }
    }
    return lines;
}

struct LisPerson {
    const char* surname;
    const char* name;
    const char* patronymic;
    const char* nib;
};

qint64 insertLisPerson(const db::Database& database, const LisPerson& person) {
    db::Patient p;
    p.F = QString::fromUtf8(person.surname);
    p.I = QString::fromUtf8(person.name);
    p.O = QString::fromUtf8(person.patronymic);
    p.NIB = QString::fromUtf8(person.nib);
    p.DATAR = QDateTime(QDate(1961, 4, 12), QTime(0, 0), Qt::UTC);
    p.SEX = true;
    return db::PatientRepository(database).insert(p);
}

// What a laboratory system should read of one stored indicator.
struct ExpectedResult {
    int slot = 0;
    QString text;  // designation and name
    QString value;
    QString units;
    QString low, high;  // empty without a norm row
    QString flag;
};

// The decimals of a display format ("0.00 %": 2; no number in it: 2) and its units (the text after
// the number), read here without the program's own pattern code.
std::pair<int, QString> lisFormatParts(const QString& format) {
    const auto isDigit = [](QChar c) { return c == QLatin1Char('0') || c == QLatin1Char('#'); };
    qsizetype last = -1;
    for (qsizetype i = 0; i < format.size(); ++i) {
        last = isDigit(format[i]) ? i : last;
    }
    if (last < 0) {
        return {2, QString()};
    }
    int decimals = 0;
    const qsizetype dot = format.indexOf(QLatin1Char('.'));
    if (dot >= 0 && dot < last) {
        for (qsizetype i = dot + 1; i <= last; ++i) {
            decimals += isDigit(format[i]) ? 1 : 0;
        }
    }
    return {decimals, format.mid(last + 1).trimmed()};
}

std::vector<ExpectedResult> expectedResults(const db::Database& database, qint64 row,
                                            const NamesTable& names) {
    std::vector<ExpectedResult> out;
    const auto study = db::StudyRepository(database).get(row);
    if (!study) {
        return out;
    }
    const auto patient = db::PatientRepository(database).get(study->NN);
    const auto norm =
        patient ? db::NormRepository(database).forPatient(*patient, study->DATAI) : std::nullopt;
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        const auto k = static_cast<std::size_t>(slot - 1);
        if (!study->D[k]) {
            continue;
        }
        const double v = *study->D[k];
        const NameRow& nameRow = names.row(slot);
        ExpectedResult e;
        e.slot = slot;
        e.text = QString::fromStdString(nameRow.designation);
        if (!nameRow.name.empty()) {
            e.text += QLatin1Char(' ') + QString::fromStdString(nameRow.name);
        }
        const auto [decimals, units] = lisFormatParts(QString::fromStdString(nameRow.format));
        e.value = QString::number(v, 'f', decimals);
        e.units = units;
        if (norm) {
            e.low = QString::number(norm->min[k]);
            e.high = QString::number(norm->max[k]);
            e.flag = v < norm->min[k]   ? QStringLiteral("L")
                     : v > norm->max[k] ? QStringLiteral("H")
                                        : QStringLiteral("N");
        }
        out.push_back(e);
    }
    return out;
}

// The results a peer read, one per stored indicator in slot order; `separator` between the bounds.
void expectLisResults(const QJsonArray& got, const std::vector<ExpectedResult>& expected,
                      const char* separator) {
    ASSERT_GT(expected.size(), 0U) << "the study stored indicators";
    ASSERT_EQ(got.size(), static_cast<qsizetype>(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& e = expected[i];
        const auto o = got[static_cast<qsizetype>(i)].toObject();
        SCOPED_TRACE("D" + std::to_string(e.slot));
        EXPECT_EQ(o["text"].toString(), e.text);
        EXPECT_EQ(o["value"].toString(), e.value);
        EXPECT_EQ(o["units"].toString(), e.units);
        EXPECT_EQ(o["range"].toString(), e.low.isEmpty() ? QString() : e.low + separator + e.high);
        EXPECT_EQ(o["flag"].toString(), e.flag);
        EXPECT_EQ(o["status"].toString(), "F");
    }
}

QJsonArray lisNameOf(const LisPerson& p) {
    return {QString::fromUtf8(p.surname), QString::fromUtf8(p.name), QString::fromUtf8(p.patronymic)};
}

// A study started on analyser n for the patient, waited on until it runs.
::testing::AssertionResult startLisStudy(LisProgram& program, int n, const db::Patient& patient) {
    program.window.context().patient.set(patient);
    std::string why;
    if (testing::startStudyThroughPage(program.window, n, why) == nullptr) {
        return ::testing::AssertionFailure() << why;
    }
    StudyRun& run = program.window.context().runs->run(n);
    if (!torvel::testing::waitFor([&] { return run.active(); }, 20000)) {
        return ::testing::AssertionFailure() << "analyser " << n << " did not start";
    }
    return ::testing::AssertionSuccess();
}

TEST(LisWindow, StudiesFinishedWhileTheLisIsDownAreAcknowledgedOnceAfterARestart) {
    constexpr int kStudies = 3;
    const std::vector<int> kinds{1, 2, 1};
    // Delimiters of HL7 in the names and numbers: they arrive escaped and are read back whole.
    const LisPerson people[kStudies] = {{"Ежиков", "Олег", "Петрович", "12/345"},
                                        {"Римская-Корсакова", "Анна & Мария", "Ивановна", "77|А~2"},
                                        {"О'Нил", "Виктория", "Сергеевна", "К-3\\9^1"}};
    QTemporaryDir dir;
    const auto sims = testing::startSims(dir, kStudies);
    for (const auto& sim : sims) {
        ASSERT_TRUE(sim->ready());
    }
    const quint16 port = torvel::testing::freePort();  // nothing listens there yet
    ASSERT_NE(port, 0);
    ASSERT_TRUE(testing::writeSimSettings(dir, kStudies, kinds, lisSection("HL7", port)));
    const QString dbFile = dir.filePath(QStringLiteral("Torvel_Base.db"));

    std::vector<qint64> rows;
    {
        LisProgram first(dir, testing::seededDatabase(dbFile));
        ASSERT_TRUE(first.settings.lis.enabled);
        StudyRunSet* runs = first.window.context().runs;
        ASSERT_NE(runs, nullptr);
        ASSERT_EQ(runs->count(), kStudies);
        for (int n = 1; n <= kStudies; ++n) {
            db::Patient p;
            p.NN = insertLisPerson(*first.database, people[n - 1]);
            p = *db::PatientRepository(*first.database).get(p.NN);
            ASSERT_TRUE(startLisStudy(first, n, p));
        }
        ASSERT_TRUE(torvel::testing::waitFor([&] { return !runs->anyActive(); }, kLisStudyPatienceMs))
            << "the one-minute studies end by themselves";
        for (int n = 1; n <= kStudies; ++n) {
            rows.push_back(runs->run(n).acquisition().row());
        }
        // The sender tried and found nobody: every study waits in the queue.
        ASSERT_TRUE(torvel::testing::waitFor(
            [&] {
                const auto c = first.counts();
                return c.waiting == kStudies && !c.lastError.isEmpty();
            },
            kLisDrainPatienceMs))
            << first.counts().waiting;
        EXPECT_EQ(first.counts().sent, 0);
        for (const qint64 row : rows) {
            EXPECT_EQ(db::LisQueue(*first.database).stateOfStudy(row), db::LisQueue::State::Waiting) << row;
            EXPECT_EQ(first.lis.studyState(row), session::LisStudyState::Waiting) << row;
        }
    }  // the program ends

    const auto out = std::filesystem::path(dir.filePath(QStringLiteral("hl7.jsonl")).toStdString());
    quint16 listening = 0;
    const auto listener = torvel::testing::startScriptPeer(
        "hl7_acceptance_listener.py", out, {QStringLiteral("--port"), QString::number(port)}, listening);
    ASSERT_EQ(listening, port) << listener->output() << listener->errors();

    LisProgram second(dir, db::Database::open(db::DatabaseAddress::sqlite(dbFile)));
    ASSERT_TRUE(torvel::testing::waitFor(
        [&] { return lisJsonLines(out).size() >= kStudies && second.counts().sent == kStudies; },
        kLisDrainPatienceMs))
        << lisJsonLines(out).size() << " messages, " << second.counts().sent << " sent";
    const auto lines = lisJsonLines(out);
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kStudies)) << "each study once, no repeat";
    EXPECT_EQ(second.counts().waiting, 0);

    QSet<QString> ids;
    for (const auto& json : lines) {
        ids.insert(json["control_id"].toString());
    }
    ASSERT_EQ(ids.size(), kStudies) << "no message id arrives twice";
    for (int n = 1; n <= kStudies; ++n) {
        SCOPED_TRACE(n);
        const qint64 row = rows[static_cast<std::size_t>(n - 1)];
        const QString id = QStringLiteral("%1-1").arg(row);
        const auto it = std::find_if(lines.begin(), lines.end(),
                                     [&](const QJsonObject& j) { return j["control_id"].toString() == id; });
        ASSERT_NE(it, lines.end()) << id.toStdString();
        const QJsonObject& json = *it;
        EXPECT_EQ(json["errors"].toArray().size(), 0) << QJsonDocument(json).toJson().toStdString();
        const LisPerson& person = people[n - 1];
        EXPECT_EQ(json["pid3"].toString(), QString::fromUtf8(person.nib));
        EXPECT_EQ(json["pid5"].toArray(), lisNameOf(person));
        EXPECT_EQ(json["study"].toString(), QString::number(row));
        EXPECT_EQ(second.lis.studyState(row), session::LisStudyState::Sent);

        const auto obx = json["obx"].toArray();
        expectLisResults(obx, expectedResults(*second.database, row, second.settings.names), "-");
        for (const auto& o : obx) {
            EXPECT_EQ(o.toObject()["type"].toString(), "NM");
        }
    }
}

TEST(LisWindow, AStudyFinishedInTheWindowArrivesOverAstm) {
    QTemporaryDir dir;
    const auto sims = testing::startSims(dir, 1);
    ASSERT_TRUE(sims.front()->ready());
    const auto out = std::filesystem::path(dir.filePath(QStringLiteral("astm.jsonl")).toStdString());
    quint16 port = 0;
    const auto receiver = torvel::testing::startScriptPeer("astm_acceptance_receiver.py", out, {}, port);
    ASSERT_NE(port, 0) << receiver->output() << receiver->errors();
    ASSERT_TRUE(testing::writeSimSettings(dir, 1, {}, lisSection("ASTM", port)));

    LisProgram program(dir, testing::seededDatabase(dir.filePath(QStringLiteral("Torvel_Base.db"))));
    const LisPerson person{"Ежиков", "Олег", "Петрович", "12/345"};
    const qint64 nn = insertLisPerson(*program.database, person);
    ASSERT_TRUE(startLisStudy(program, 1, *db::PatientRepository(*program.database).get(nn)));
    StudyRunSet* runs = program.window.context().runs;
    ASSERT_TRUE(torvel::testing::waitFor([&] { return !runs->anyActive(); }, kLisStudyPatienceMs))
        << "the one-minute study ends by itself";
    const qint64 row = runs->run(1).acquisition().row();
    ASSERT_TRUE(torvel::testing::waitFor(
        [&] { return !lisJsonLines(out).empty() && program.counts().sent == 1; }, kLisDrainPatienceMs))
        << program.counts().lastError.toStdString();
    const auto lines = lisJsonLines(out);
    ASSERT_EQ(lines.size(), 1U);
    const QJsonObject& json = lines.front();
    EXPECT_EQ(json["errors"].toArray().size(), 0) << QJsonDocument(json).toJson().toStdString();
    EXPECT_EQ(json["naks"].toInt(), 0) << "every frame's number and checksum were right";
    EXPECT_GE(json["frames"].toInt(), 1);
    EXPECT_EQ(json["message_id"].toString(), QStringLiteral("%1-1").arg(row));
    EXPECT_EQ(json["patient_id"].toString(), QString::fromUtf8(person.nib));
    EXPECT_EQ(json["name"].toArray(), lisNameOf(person));
    EXPECT_EQ(json["study"].toString(), QString::number(row));

    const auto results = json["results"].toArray();
    expectLisResults(results, expectedResults(*program.database, row, program.settings.names), " to ");
    for (qsizetype i = 0; i < results.size(); ++i) {
        EXPECT_EQ(results[i].toObject()["seq"].toString(), QString::number(i + 1));
    }
}

}  // namespace
}  // namespace torvel::app
