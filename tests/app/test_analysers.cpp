// Analysers as number, kind and port: the kinds' values, the links of a set of
// analysers, and a run that follows its own analyser only.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "app/run_hooks.h"
#include "db/database.h"
#include "page_context.h"
#include "session/analyser_kind.h"
#include "session/link_hub.h"
#include "session/study_runs.h"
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

// Four analysers of kinds 1, 2, 1, 2: analysers 3 and 4 keep their settings under their own
// number and port, and the window's commands stay with analysers 1 and 2.
TEST(Analysers, AnalysersPastTheSecondKeepTheirOwnSettings) {
    AnalyserRoster roster;
    roster.chosenAtRunTime = false;
    for (int n = 1; n <= 4; ++n) {
        RosterEntry e;
        e.number = n;
        e.kind = n % 2 == 1 ? 1 : 2;
        e.port.number = n + 4;
        roster.analysers.push_back(e);
    }
    const auto analysers = analysersOf(roster);
    ASSERT_EQ(analysers.size(), 4U);
    struct Expected {
        const char* chart;
        int digit;
        bool own;
        bool menu;
    };
    const Expected expected[] = {{"Chart_1", 1, false, true},
                                 {"Chart_2", 2, false, false},
                                 {"Chart_3", 3, true, false},
                                 {"Chart_4", 4, true, false}};
    ConfSettings conf;
    ZakSettings zak;
    for (std::size_t i = 0; i < analysers.size(); ++i) {
        const Analyser& a = analysers[i];
        SCOPED_TRACE(a.number);
        EXPECT_EQ(a.chartSection(), expected[i].chart);
        EXPECT_EQ(a.settingsDigit(), expected[i].digit);
        EXPECT_EQ(a.ownKeys, expected[i].own);
        EXPECT_EQ(a.menuCommands(), expected[i].menu);
        EXPECT_EQ(a.fileCommands(), expected[i].menu);
        EXPECT_NO_THROW((void)conf.value(a.chartSection(), "Label_Point"));
        EXPECT_EQ(zakLevel(zak, a), a.ownKeys ? zakLevel(zak, analysers[i - 2]) : zak.*(a.type().levelField))
            << "starts from its kind's value";
    }
    EXPECT_EQ(portNumberOf(conf, analysers[2]), 7);
    zakLevel(zak, analysers[2]) = 99;
    zakFrequency(zak, analysers[2]) = 3100;
    EXPECT_EQ(zak.EdR, ZakSettings{}.EdR) << "analyser 1's value stays";
    EXPECT_EQ(zak.EdF, ZakSettings{}.EdF);
    IniFile file;
    writeZak(file, zak);
    EXPECT_EQ(readZak(&file, nullptr), zak);
    // Their keys are written only when the settings serve them.
    for (const int count : {2, 3}) {
        IniFile written;
        conf.setAnalyserCount(count);
        conf.write(written);
        EXPECT_EQ(written.value("Chart_3", "Label_Point").has_value(), count >= 3) << count;
        EXPECT_FALSE(written.value("New_Issl", "Initial_level_4").has_value()) << count;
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
