// torvel-cli study against torvel-sim, in real time, over a pseudo-terminal and TCP.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "../support/cli_process.h"
#include "../support/pg_server.h"
#include "../support/sim_process.h"
#include "../tools/cli_runner.h"
#include "core/indicators.h"
#include "db/database.h"
#include "db/studies.h"
#include "device/commands.h"

namespace torvel::acquisition {
namespace {

using torvel::testing::cli;
using torvel::testing::contains;
using torvel::testing::readSimLog;
using torvel::testing::SimProcess;

int freePort() {
    return torvel::testing::freeTcpPort();
}

class StudyEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        home = dir.filePath(QStringLiteral("home")).toStdString();
        curve = dir.filePath(QStringLiteral("curve.txt"));
        QFile f(curve);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        for (int i = 0; i < 1000; ++i) {
            f.write(QByteArray::number(500 + 2 * i) + "\n");  // 2 units per 6 s: below the noise level
        }
        f.close();
        const auto r =
            cli("patient add --home " + home + " --surname Проверкин --name Пётр --born 1960-01-01 --sex m");
        ASSERT_EQ(r.exitCode, 0) << r.output;
    }
    [[nodiscard]] db::Study onlyStudy(qint64 patient = 1) const {
        const auto db = address ? db::Database::open(*address)
                                : db::Database::open(QString::fromStdString(home + "/Data/Torvel_Base.db"),
                                                     db::Database::Mode::ReadOnly);
        const auto rows = db::StudyRepository(*db).listForPatient(patient);
        EXPECT_EQ(rows.size(), 1);
        return rows.isEmpty() ? db::Study{} : rows.back().study;
    }
    // Another program holds the database's write lock while `meanwhile` runs.
    void holdWriteLock(const std::function<void()>& meanwhile) const {
        {
            QSqlDatabase other =
                QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("locker"));
            other.setDatabaseName(QString::fromStdString(home + "/Data/Torvel_Base.db"));
            ASSERT_TRUE(other.open());
            QSqlQuery lock(other);
            ASSERT_TRUE(lock.exec(QStringLiteral("BEGIN IMMEDIATE")))
                << lock.lastError().text().toStdString();
            meanwhile();
            ASSERT_TRUE(lock.exec(QStringLiteral("COMMIT")));
            other.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("locker"));
    }
    // Waits (up to `seconds`) until the study row holds `points` points; returns how many it holds.
    [[nodiscard]] int waitForPoints(int points, int seconds) const {
        int seen = 0;
        for (int i = 0; i < seconds * 10 && seen < points; ++i) {
            torvel::testing::spin(100);
            const auto db = db::Database::open(QString::fromStdString(home + "/Data/Torvel_Base.db"),
                                               db::Database::Mode::ReadOnly);
            const auto rows = db::StudyRepository(*db).listForPatient(1);
            if (!rows.isEmpty() && rows.back().study.LABDATA) {
                seen = static_cast<int>(rows.back().study.LABDATA->size() / 2);
            }
        }
        return seen;
    }
    // The stored curve is what the simulator served last, and its fields are what
    // the live passes over those points give.
    void checkStudy(const QString& logFile, std::size_t points, qint64 patient = 1) const {
        const db::Study s = onlyStudy(patient);
        ASSERT_TRUE(s.LABDATA.has_value());
        const auto stored = decodeCurve({reinterpret_cast<const std::uint8_t*>(s.LABDATA->constData()),
                                         static_cast<std::size_t>(s.LABDATA->size())})
                                .samples;
        ASSERT_EQ(stored.size(), points);
        std::vector<long> served;
        for (const auto& l : readSimLog(logFile)) {
            if (l.text == "Send" && l.value >= 0) {
                served.push_back(l.value);
            }
        }
        ASSERT_GE(served.size(), points);
        for (std::size_t i = 0; i < points; ++i) {
            EXPECT_EQ(stored[i], served[served.size() - points + i]) << i;
        }
        IndicatorEngine engine([] { return IndicatorSettings{}; });
        IndicatorCells cells;
        engine.setLiveDisplay(1, &cells);
        TA t{};
        DA d{};
        for (std::size_t i = 0; i < points; ++i) {
            t[i] = liveSampleTime(static_cast<int>(i));
            d[i] = stored[i];
            engine.SalcTekPokaz(1, static_cast<int>(i), t, d);
        }
        EXPECT_EQ(fieldsToStore(engine.state(), cells), s.D);
    }

    QTemporaryDir dir;
    std::string home;
    // The simulated analyser on a pseudo-terminal; the needle goes down `startDelay` s after the first
    // request.
    [[nodiscard]] QString simPty() const { return dir.filePath(QStringLiteral("analyser1")); }
    [[nodiscard]] QString simLog() const { return dir.filePath(QStringLiteral("sim.log")); }
    [[nodiscard]] std::unique_ptr<SimProcess> simOnPty(const std::string& startDelay) const {
        return std::make_unique<SimProcess>(
            std::vector<std::string>{"--pty", simPty().toStdString(), "--log", simLog().toStdString(),
                                     "--start-delay", startDelay, "--curve", curve.toStdString()});
    }
    // A one-minute study against it on another thread; `r` holds its outcome once joined.
    [[nodiscard]] std::thread oneMinuteStudy(torvel::testing::Run& r) const {
        return std::thread([this, &r] {
            r = cli("study --home " + home + " --device " + simPty().toStdString() +
                    " --patient 1 --minutes 1");
        });
    }

    QString curve;
    std::optional<db::DatabaseAddress> address;  // a server database instead of the home's file
};

TEST_F(StudyEndToEnd, OneMinuteStudyOverAPseudoTerminal) {
    const QString pty = simPty();
    const QString log = simLog();
    const auto sim = simOnPty("2");
    ASSERT_TRUE(sim->ready());
    const auto r = cli("study --home " + home + " --device " + pty.toStdString() +
                       " --patient 1 --minutes 1 --period 2");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(contains(r.output, "Исследование окончено, удалите кювету, очистите иглу")) << r.output;
    EXPECT_TRUE(contains(r.output, "точек 11")) << r.output;
    checkStudy(log, 11);
    EXPECT_EQ(onlyStudy().KP, 2);
}

// Two workstations, each with its analyser, store studies into one server
// database at the same time: every point of both is there, in its own row.
TEST_F(StudyEndToEnd, TwoWorkstationsStoreIntoOneServerDatabaseAtOnce) {
    if (!torvel::testing::testServerUrl()) {
        GTEST_SKIP() << torvel::testing::kNoServer;
    }
    const torvel::testing::ServerDatabase server;
    address = server.address();
    const std::string db = " --db " + server.url().toStdString();
    for (const char* surname : {"Первый", "Второй"}) {
        const auto r = cli("patient add --home " + home + db + " --surname " + surname +
                           " --name Пётр --born 1960-01-01 --sex m");
        ASSERT_EQ(r.exitCode, 0) << r.output;
    }
    std::vector<std::unique_ptr<SimProcess>> sims;
    std::vector<torvel::testing::Run> runs(2);
    std::vector<std::thread> workstations;
    for (int n = 1; n <= 2; ++n) {
        const QString pty = dir.filePath(QStringLiteral("analyser%1").arg(n));
        const QString log = dir.filePath(QStringLiteral("sim%1.log").arg(n));
        sims.push_back(std::make_unique<SimProcess>(
            std::vector<std::string>{"--pty", pty.toStdString(), "--log", log.toStdString(), "--start-delay",
                                     "2", "--curve", curve.toStdString()}));
        ASSERT_TRUE(sims.back()->ready());
        const std::string workstation = dir.filePath(QStringLiteral("workstation%1").arg(n)).toStdString();
        workstations.emplace_back([&runs, n, workstation, db, pty] {
            runs[static_cast<std::size_t>(n - 1)] =
                cli("study --home " + workstation + db + " --device " + pty.toStdString() + " --patient " +
                    std::to_string(n) + " --minutes 1");
        });
    }
    for (auto& w : workstations) {
        w.join();
    }
    for (int n = 1; n <= 2; ++n) {
        const auto& r = runs[static_cast<std::size_t>(n - 1)];
        ASSERT_EQ(r.exitCode, 0) << r.output;
        EXPECT_TRUE(contains(r.output, "точек 11")) << r.output;
        checkStudy(dir.filePath(QStringLiteral("sim%1.log").arg(n)), 11, n);
    }
}

TEST_F(StudyEndToEnd, OneMinuteStudyOverTcpWithCorruptedPackets) {
    const int port = freePort();
    const QString log = dir.filePath(QStringLiteral("sim.log"));
    SimProcess sim({"--tcp", "127.0.0.1:" + std::to_string(port), "--log", log.toStdString(), "--start-delay",
                    "2", "--curve", curve.toStdString(), "--corrupt", "0.2", "--seed", "3"});
    ASSERT_TRUE(sim.ready());
    const auto r =
        cli("study --home " + home + " --tcp 127.0.0.1:" + std::to_string(port) + " --patient 1 --minutes 1");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const db::Study s = onlyStudy();
    ASSERT_TRUE(s.LABDATA.has_value());
    EXPECT_EQ(s.LABDATA->size(), 22);  // a corrupted packet is asked for again, never stored
}

// A busy Wi-Fi network: every reply comes 150 ms after its request. Every point
// is stored, each the sample the analyser served for it.
TEST_F(StudyEndToEnd, OneMinuteStudyOverTcpWithSlowReplies) {
    const int port = freePort();
    const QString log = dir.filePath(QStringLiteral("sim.log"));
    SimProcess sim({"--tcp", "127.0.0.1:" + std::to_string(port), "--log", log.toStdString(), "--start-delay",
                    "2", "--curve", curve.toStdString(), "--delay", "150"});
    ASSERT_TRUE(sim.ready());
    const auto r =
        cli("study --home " + home + " --tcp 127.0.0.1:" + std::to_string(port) + " --patient 1 --minutes 1");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(contains(r.output, "точек 11")) << r.output;
    checkStudy(log, 11);
}

// `--analyser K` runs analyser K of the settings: its kind and its port (TORVEL_PORT_<number> before
// the settings' device), or the link given beside it; an analyser the settings do not have is refused.
TEST_F(StudyEndToEnd, AnalyserOfTheSettingsRunsWithItsKindAndPort) {
    QDir().mkpath(QString::fromStdString(home));
    QFile conf(QString::fromStdString(home + "/Torvel_Conf.ini"));
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    const int closed = freePort();
    conf.write(("[Analysers]\nCount=4\nKind_3=2\nKind_4=1\nAddress_4=127.0.0.1:" + std::to_string(closed) +
                "\n[Com_Port]\nNumber_Port_3=7\nDevice_Port_7=/nonexistent\n")
                   .c_str());
    conf.close();
    const std::string study = "study --home " + home + " --patient 1 --minutes 1";
    for (const auto& [args, expected] : std::vector<std::pair<std::string, std::string>>{
             {" --analyser 5", "Анализатор от 1 до 4"},
             {" --analyser 3 --tcp 127.0.0.1:1", "только через последовательный порт"},
             {" --analyser 4", "Соединение с 127.0.0.1:" + std::to_string(closed)}}) {
        const auto r = cli(study + args);
        EXPECT_NE(r.exitCode, 0) << args;
        EXPECT_TRUE(contains(r.output, expected)) << args << "\n" << r.output;
    }

    const auto sim = simOnPty("2");
    ASSERT_TRUE(sim->ready());
    const auto r = torvel::testing::shell("TORVEL_PORT_7=" + simPty().toStdString() + " " + TORVEL_CLI + " " +
                                          study + " --analyser 3");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(contains(r.output, "точек 11")) << r.output;
    std::set<std::string> display;
    for (const auto& l : readSimLog(simLog())) {
        if (l.text.rfind("LCD1=", 0) == 0) {
            display.insert(l.text);
        }
    }
    EXPECT_TRUE(display.count(std::string(device::commands::kLcdStudy2)) == 1) << r.output;
    EXPECT_TRUE(display.count(std::string(device::commands::kLcdStudy1)) == 0) << r.output;
    ASSERT_TRUE(onlyStudy().LABDATA.has_value());
}

// The analyser accepts the connection and closes it, at once or in the middle of
// the study: the command ends with a message naming the closed Wi-Fi connection.
TEST_F(StudyEndToEnd, AnalyserClosingTheConnectionEndsTheStudy) {
    for (const char* frames : {"0", "8"}) {
        SCOPED_TRACE(frames);
        const int port = freePort();
        SimProcess sim(
            {"--tcp", "127.0.0.1:" + std::to_string(port), "--start-delay", "2", "--close-after", frames});
        ASSERT_TRUE(sim.ready());
        torvel::testing::CliProcess study({"study", "--home", home, "--tcp",
                                           "127.0.0.1:" + std::to_string(port), "--patient", "1", "--minutes",
                                           "1"});
        const auto code = study.wait(60000);  // a hang guard: it ends within a few seconds
        ASSERT_TRUE(code.has_value()) << study.output;
        EXPECT_EQ(*code, 1) << study.output;
        EXPECT_TRUE(contains(study.output, "Соединение Wi-Fi с прибором закрыто!")) << study.output;
        EXPECT_FALSE(contains(study.output, "COM-порт")) << study.output;
    }
}

// A listening port whose queue is full: a connection to it waits until its time-out.
class UnansweredPort {
  public:
    UnansweredPort() {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof addr;
        if (bind(listener_, reinterpret_cast<sockaddr*>(&addr), size) != 0 || listen(listener_, 0) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &size) != 0) {
            return;
        }
        port = ntohs(addr.sin_port);
        for (int i = 0; i < 3; ++i) {
            fillers_.push_back(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0));
            (void)connect(fillers_.back(), reinterpret_cast<sockaddr*>(&addr), size);
        }
    }
    ~UnansweredPort() {
        for (const int fd : fillers_) {
            close(fd);
        }
        close(listener_);
    }
    UnansweredPort(const UnansweredPort&) = delete;
    UnansweredPort& operator=(const UnansweredPort&) = delete;
    int port = 0;

  private:
    int listener_ = -1;
    std::vector<int> fillers_;
};

// Ctrl-C and SIGTERM end the command cleanly while it waits: for a connection
// that does not come (nothing is started), and for replies that do not come in a
// running study (stopped as by the buttons).
TEST_F(StudyEndToEnd, InterruptsEndTheCommandWhileItWaits) {
    {
        const UnansweredPort unanswered;
        ASSERT_NE(unanswered.port, 0);
        torvel::testing::CliProcess study({"study", "--home", home, "--tcp",
                                           "127.0.0.1:" + std::to_string(unanswered.port), "--patient", "1"});
        ASSERT_TRUE(study.waitForOutput("Соединение с", 30000)) << study.output;
        study.signal(SIGINT);
        const auto code = study.wait(30000);
        ASSERT_TRUE(code.has_value()) << study.output;
        EXPECT_EQ(*code, 1) << study.output;
        EXPECT_TRUE(contains(study.output, "Прервано")) << study.output;
    }
    const int port = freePort();
    SimProcess silent({"--tcp", "127.0.0.1:" + std::to_string(port), "--silent-after", "0"});
    ASSERT_TRUE(silent.ready());
    torvel::testing::CliProcess study(
        {"study", "--home", home, "--tcp", "127.0.0.1:" + std::to_string(port), "--patient", "1"});
    ASSERT_TRUE(study.waitForOutput("начато", 30000)) << study.output;
    study.signal(SIGTERM);
    const auto code = study.wait(30000);
    ASSERT_TRUE(code.has_value()) << study.output;
    EXPECT_EQ(*code, 0) << study.output;
    EXPECT_TRUE(contains(study.output, "Прерывание: исследование приостановлено и остановлено"))
        << study.output;
}

// Another program holds the database's write lock for 10 s in the middle of a
// study: the study goes on, says so once, and ends with every point stored.
TEST_F(StudyEndToEnd, DatabaseLockedForTenSecondsLosesNoPoint) {
    const QString log = simLog();
    const auto sim = simOnPty("2");
    ASSERT_TRUE(sim->ready());
    torvel::testing::Run r{};
    std::thread study = oneMinuteStudy(r);
    EXPECT_GE(waitForPoints(3, 90), 3);
    holdWriteLock([] { torvel::testing::spin(10000); });  // the other program's long write
    study.join();
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(contains(r.output, "база данных занята другой программой")) << r.output;
    EXPECT_TRUE(contains(r.output, "Запись в базу данных восстановлена")) << r.output;
    checkStudy(log, 11);
}

// The database is still locked when the study ends: its curve goes into a file,
// and the row is completed as soon as the lock goes, never left looking whole.
TEST_F(StudyEndToEnd, StudyEndingWhileTheDatabaseIsLockedIsCompletedLater) {
    const QString log = simLog();
    const auto sim = simOnPty("2");
    ASSERT_TRUE(sim->ready());
    torvel::testing::Run r{};
    std::thread study = oneMinuteStudy(r);
    EXPECT_GE(waitForPoints(5, 90), 5);
    // Held until the study has ended and kept its curve in a file.
    const QDir data(QString::fromStdString(home + "/Data"));
    const QStringList kept{QStringLiteral("Torvel_Study_*.txt")};
    holdWriteLock([&] {
        for (int i = 0; i < 1200 && data.entryList(kept, QDir::Files).isEmpty(); ++i) {
            torvel::testing::spin(100);
        }
    });
    EXPECT_EQ(data.entryList(kept, QDir::Files).size(), 1);
    study.join();
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(contains(r.output, "Кривая сохранена в файле")) << r.output;
    EXPECT_TRUE(contains(r.output, "дописано в базу данных")) << r.output;
    checkStudy(log, 11);
}

TEST_F(StudyEndToEnd, KilledInTheMiddleKeepsEveryStoredPoint) {
    const QString pty = simPty();
    const QString log = simLog();
    const auto sim = simOnPty("1");
    ASSERT_TRUE(sim->ready());
    std::vector<std::string> args = {TORVEL_CLI,        "study",     "--home", home,        "--device",
                                     pty.toStdString(), "--patient", "1",      "--minutes", "5"};
    std::vector<char*> argv;
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, TORVEL_CLI, nullptr, nullptr, argv.data(), environ), 0);
    // Wait until a few points are in the row, then kill without warning.
    const int seen = waitForPoints(3, 60);
    ASSERT_GE(seen, 3);
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));

    const auto db = db::Database::open(QString::fromStdString(home + "/Data/Torvel_Base.db"));
    EXPECT_EQ(db->scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    const auto s = onlyStudy();
    ASSERT_TRUE(s.LABDATA.has_value());
    EXPECT_GE(s.LABDATA->size() / 2, seen);
    EXPECT_TRUE(s.D[0].has_value());
}

}  // namespace
}  // namespace torvel::acquisition
