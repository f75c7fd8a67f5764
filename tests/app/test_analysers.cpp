// Analysers as number, kind and port: the kinds' values, the links of a set of
// analysers, and a run that follows its own analyser only.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "app/run_hooks.h"
#include "app/study_runs.h"
#include "db/database.h"
#include "page_context.h"
#include "session/analyser_kind.h"
#include "session/link_hub.h"
#include "sim_analyser.h"

namespace torvel::app {
namespace {

using device::Millis;
using testing::PageContext;
using testing::SimAnalyser;

TEST(Analysers, TheDefaultsAreAnalyserOneOfKindOneAndTwoOfKindTwo) {
    const auto analysers = defaultAnalysers();
    ASSERT_EQ(analysers.size(), 2U);
    const std::pair<acquisition::RunConfig, std::string> expected[] = {
        {acquisition::RunConfig::analyser1(), "Number_Port_1"},
        {acquisition::RunConfig::analyser2(), "Number_Port_2"}};
    for (std::size_t i = 0; i < analysers.size(); ++i) {
        const Analyser& a = analysers[i];
        EXPECT_EQ(a.number, static_cast<int>(i) + 1);
        EXPECT_EQ(a.type().id, a.number);
        EXPECT_EQ(&analyserKind(a.number), a.kind);
        const auto config = a.runConfig();
        EXPECT_EQ(config.nom, a.number);
        EXPECT_EQ(config.samplingTick, expected[i].first.samplingTick);
        EXPECT_EQ(config.wifiAllowed, a.type().wifi);
        EXPECT_EQ(a.portKey(), expected[i].second);
    }
}

// Three analysers, the third again of kind 1: each has its own port, and each kind-1 analyser its own Wi-Fi.
TEST(Analysers, EachAnalyserHasItsOwnLinks) {
    Answers answers;
    LinkHub hub(answers, [](const QString&) {}, {}, {{1, &kindOne()}, {2, &kindTwo()}, {3, &kindOne()}});
    EXPECT_NE(&hub.port(1), &hub.port(2));
    EXPECT_NE(&hub.port(1), &hub.port(3));
    ASSERT_NE(hub.wifi(1), nullptr);
    ASSERT_NE(hub.wifi(3), nullptr);
    EXPECT_NE(hub.wifi(1), hub.wifi(3));
    EXPECT_EQ(hub.wifi(2), nullptr);
    EXPECT_EQ(&hub.wifi(), hub.wifi(1));
}

// A third analyser (kind 1) studies while the first stays idle: only its own run shows the study.
TEST(Analysers, ARunFollowsItsOwnAnalyserOnly) {
    PageContext pc;
    device::ManualClock clock;
    device::testing::RecordingObserver ui;
    SimAnalyser a1(clock, ui, 1, testing::workedAnalyser());
    SimAnalyser a2(clock, ui, 2, testing::workedAnalyser());
    SimAnalyser a3(clock, ui, 1, testing::workedAnalyser());
    db::Patient p;
    p.F = QStringLiteral("Третьякова");
    p.NN = db::PatientRepository(*pc.database).insert(p);
    pc.patient.set(p);
    std::vector<int> asked;
    StudyRunSet runs(
        pc.context, RunLinks{{&a1.link, &a2.link, &a3.link}, {}, clock, ui, {}},
        windowRunHooks(
            pc.context,
            [&asked](const Analyser& a) {
                asked.push_back(a.number);
                return acquisition::NewStudyDecision{acquisition::NewStudyDecision::Kind::Start, 0};
            }),
        {{1, &kindOne()}, {2, &kindTwo()}, {3, &kindOne()}});
    ASSERT_EQ(runs.count(), 3);
    QSignalSpy first(&runs.run(1), &StudyRun::livePoint);
    QSignalSpy third(&runs.run(3), &StudyRun::livePoint);
    QSignalSpy shown(&runs.run(3), &StudyRun::indicatorsShown);
    QSignalSpy activity(&runs, &StudyRunSet::activityChanged);

    runs.run(3).start();
    ASSERT_TRUE(runs.run(3).active());
    EXPECT_FALSE(runs.run(1).active());
    EXPECT_TRUE(runs.anyActive());
    EXPECT_EQ(asked, std::vector<int>{3});
    const Millis until = clock.now() + Millis(5 * 60 * 1000);
    while (runs.run(3).acquisition().Nom_Toch() < 20 && clock.now() < until) {
        clock.advance(Millis(100));
    }
    ASSERT_GE(runs.run(3).acquisition().Nom_Toch(), 20);
    EXPECT_GT(third.count(), 0);
    EXPECT_GT(shown.count(), 0);
    EXPECT_EQ(first.count(), 0);
    EXPECT_TRUE(runs.run(3).header().title.startsWith(QStringLiteral("Новое исследование 3 - [Третьякова")))
        << runs.run(3).header().title.toStdString();
    EXPECT_TRUE(a1.port.log.empty()) << "analyser 1's port is left alone";

    runs.run(3).pause();
    runs.run(3).stop();
    EXPECT_FALSE(runs.anyActive());
    ASSERT_EQ(activity.count(), 2);
    EXPECT_TRUE(activity.at(0).at(0).toBool());
    EXPECT_FALSE(activity.at(1).at(0).toBool());
}

}  // namespace
}  // namespace torvel::app
