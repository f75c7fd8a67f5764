// A study writer killed at random moments loses nothing it acknowledged.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <thread>

#include "db/lis_queue.h"
#include "db/studies.h"
#include "db_test_support.h"

extern char** environ;

namespace torvel::db {
namespace {

struct Writer {
    pid_t pid = -1;
    FILE* out = nullptr;
};

Writer startWriter(const QString& dbFile, const char* mode = nullptr) {
    int fds[2];
    if (pipe(fds) != 0) {
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    const QByteArray file = dbFile.toLocal8Bit();
    char* args[] = {const_cast<char*>(TORVEL_CRASH_WRITER), const_cast<char*>(file.constData()),
                    const_cast<char*>(mode), nullptr};
    Writer w;
    if (posix_spawn(&w.pid, TORVEL_CRASH_WRITER, &actions, nullptr, args, environ) != 0) {
        w.pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    w.out = fdopen(fds[0], "r");
    return w;
}

TEST(CrashSafety, KilledWriterKeepsEveryAcknowledgedPoint) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Torvel_Base.db"));
    Database::open(file).reset();  // create and seed once
    std::mt19937 rng(12345);
    for (int round = 0; round < 6; ++round) {
        Writer w = startWriter(file);
        ASSERT_GT(w.pid, 0);
        ASSERT_NE(w.out, nullptr);
        long long id = 0;
        ASSERT_EQ(std::fscanf(w.out, "study %lld\n", &id), 1);
        const int stopAfter = 1 + static_cast<int>(rng() % 120);
        int lastAck = -1;
        int value = 0;
        while (lastAck + 1 < stopAfter && std::fscanf(w.out, "%d\n", &value) == 1) {
            lastAck = value;
        }
        // Kill somewhere inside the next few writes, not just between them.
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % 3000));
        kill(w.pid, SIGKILL);
        int status = 0;
        waitpid(w.pid, &status, 0);
        std::fclose(w.out);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself";

        const auto db = Database::open(file, Database::Mode::OpenExisting);
        EXPECT_EQ(db->scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        const auto study = StudyRepository(*db).get(id);
        ASSERT_TRUE(study.has_value());
        ASSERT_TRUE(study->LABDATA.has_value());
        const auto& blob = *study->LABDATA;
        const int points = static_cast<int>(blob.size() / 2);
        EXPECT_GE(points, lastAck + 1) << "round " << round;
        for (int i = 0; i < points; ++i) {
            const int v =
                static_cast<unsigned char>(blob[2 * i]) | (static_cast<unsigned char>(blob[2 * i + 1]) << 8);
            ASSERT_EQ(v, (i * 37 + 500) % 65536) << "round " << round << " point " << i;
        }
        EXPECT_EQ(study->D[13], static_cast<double>(((points - 1) * 37 + 500) % 65536));
    }
}

// A study's last point and its place in the LIS queue are committed together: after a kill,
// every study is either finished and queued or neither.
TEST(CrashSafety, KilledWriterLeavesNoFinishedStudyOutOfTheLisQueue) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Torvel_Base.db"));
    Database::open(file).reset();
    std::mt19937 rng(54321);
    int finished = 0;
    for (int round = 0; round < 6; ++round) {
        Writer w = startWriter(file, "finish");
        ASSERT_GT(w.pid, 0);
        ASSERT_NE(w.out, nullptr);
        const int stopAfter = 1 + static_cast<int>(rng() % 40);
        long long id = 0;
        for (int acks = 0; acks < stopAfter && std::fscanf(w.out, "%lld\n", &id) == 1; ++acks) {
        }
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % 3000));
        kill(w.pid, SIGKILL);
        int status = 0;
        waitpid(w.pid, &status, 0);
        std::fclose(w.out);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself";

        const auto db = Database::open(file, Database::Mode::OpenExisting);
        const StudyRepository studies(*db);
        const LisQueue queue(*db);
        const auto acknowledged = studies.get(id);
        ASSERT_TRUE(acknowledged.has_value());
        EXPECT_EQ(queue.stateOfStudy(id), LisQueue::State::Waiting);
        finished = 0;
        for (const qint64 study : studies.allIds()) {
            const bool last = studies.get(study)->D[19].has_value();
            EXPECT_EQ(last, queue.stateOfStudy(study).has_value()) << "round " << round << " study " << study;
            finished += last ? 1 : 0;
        }
    }
    EXPECT_EQ(LisQueue(*Database::open(file)).counts().waiting, finished);
}

}  // namespace
}  // namespace torvel::db
