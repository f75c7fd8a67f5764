// The window serving four analysers named in the settings, each a torvel-sim on
// its own pseudo-terminal: four studies started one after another through the
// pages a UI tool finds by their accessible names, all run to their end, and
// every row holds what its analyser served and what its live grid showed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>

#include <memory>
#include <vector>

#include "../support/sim_process.h"
#include "answers.h"
#include "app/main_window.h"
#include "app/pages/live_study_page.h"
#include "charts/indicator_grid.h"
#include "core/number_text.h"
#include "core/study_record.h"
#include "db/database.h"
#include "page_context.h"
#include "session/study_runs.h"
#include "sim_window.h"

namespace torvel::app {
namespace {

using torvel::testing::SimProcess;

constexpr int kAnalysers = 4;
constexpr int kKinds[kAnalysers] = {1, 2, 1, 2};

struct FourAnalysers {
    QTemporaryDir dir;
    std::vector<std::unique_ptr<SimProcess>> sims = testing::startSims(dir, kAnalysers);
    bool settingsWritten = testing::writeSimSettings(dir, kAnalysers, {kKinds, kKinds + kAnalysers});
    Answers answers;
    SettingsFiles settings{ProgramFolder{dir.path().toStdString()}};
    PasswordStore passwords{dir.filePath(QStringLiteral("passwords"))};
    std::unique_ptr<db::Database> database =
        testing::seededDatabase(dir.filePath(QStringLiteral("Torvel_Base.db")));
    MainWindow window{settings, answers, passwords, [] {}, database.get()};
};

TEST(FourAnalysers, StudiesOnAllFourRunToTheirEndAndAreStored) {
    FourAnalysers f;
    for (const auto& sim : f.sims) {
        ASSERT_TRUE(sim->ready());
    }
    ASSERT_TRUE(f.settingsWritten);
    StudyRunSet* runs = f.window.context().runs;
    ASSERT_NE(runs, nullptr);
    ASSERT_EQ(runs->count(), kAnalysers);
    db::Patient p;
    p.F = QStringLiteral("Четверикова");
    p.I = QStringLiteral("Анна");
    p.NN = db::PatientRepository(*f.database).insert(p);
    f.window.context().patient.set(p);

    std::vector<LiveStudyPage*> pages;
    for (int n = 1; n <= kAnalysers; ++n) {
        std::string why;
        auto* page = testing::startStudyThroughPage(f.window, n, why);
        ASSERT_NE(page, nullptr) << why;
        pages.push_back(page);
        StudyRun& run = runs->run(n);
        ASSERT_TRUE(torvel::testing::waitFor([&] { return run.active(); }, 20000)) << n;
        EXPECT_EQ(run.kind().id, kKinds[n - 1]);
    }
    EXPECT_TRUE(runs->anyActive());
    ASSERT_TRUE(torvel::testing::waitFor([&] { return !runs->anyActive(); }, 240000))
        << "the one-minute studies end by themselves";

    for (int n = 1; n <= kAnalysers; ++n) {
        SCOPED_TRACE(n);
        const auto& acquisition = runs->run(n).acquisition();
        const auto study = db::StudyRepository(*f.database).get(acquisition.row());
        ASSERT_TRUE(study.has_value());
        ASSERT_TRUE(study->LABDATA.has_value());
        const auto stored = decodeCurve({reinterpret_cast<const std::uint8_t*>(study->LABDATA->constData()),
                                         static_cast<std::size_t>(study->LABDATA->size())})
                                .samples;
        EXPECT_EQ(static_cast<int>(stored.size()), acquisition.IndexMassiv());
        EXPECT_GE(stored.size(), 10U);
        std::vector<long> served;
        for (const auto& l : torvel::testing::readSimLog(testing::simLog(f.dir, n))) {
            if (l.text == "Send" && l.value >= 0) {
                served.push_back(l.value);
            }
        }
        ASSERT_GE(served.size(), stored.size());
        for (std::size_t i = 0; i < stored.size(); ++i) {
            EXPECT_EQ(stored[i], served[served.size() - stored.size() + i]) << i;
        }
        // The stored indicators are the values the live grid shows, cell by cell.
        IndicatorCells fromRow;
        for (int k = 1; k <= kSlotCount; ++k) {
            if (const auto& d = study->D[static_cast<std::size_t>(k - 1)]) {
                fromRow.showIndicator(k, *d);
            }
        }
        std::array<bool, kSlotCount> flags{};
        const auto texts = charts::judgeLiveValues(fromRow, {}, flags, decimalSeparator()).texts;
        const charts::LiveIndicatorGrid* grid = pages[static_cast<std::size_t>(n - 1)]->grid();
        int shown = 0;
        for (int k = 1; k <= kSlotCount; ++k) {
            EXPECT_EQ(grid->valueText(k), texts[static_cast<std::size_t>(k - 1)]) << "D" << k;
            shown += grid->valueText(k).isEmpty() ? 0 : 1;
        }
        EXPECT_GT(shown, 0) << "the live pass showed indicators";
    }
}

}  // namespace
}  // namespace torvel::app
