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

namespace torvel::app {
namespace {

using torvel::testing::SimProcess;

constexpr int kAnalysers = 4;
constexpr int kKinds[kAnalysers] = {1, 2, 1, 2};

QString simPty(const QTemporaryDir& dir, int n) {
    return dir.filePath(QStringLiteral("analyser%1").arg(n));
}

QString simLog(const QTemporaryDir& dir, int n) {
    return dir.filePath(QStringLiteral("sim%1.log").arg(n));
}

std::vector<std::unique_ptr<SimProcess>> startSims(const QTemporaryDir& dir) {
    std::vector<std::unique_ptr<SimProcess>> sims;
    for (int n = 1; n <= kAnalysers; ++n) {
        // Nothing in the environment may point the analysers elsewhere than the settings do.
        qunsetenv(QStringLiteral("TORVEL_PORT_%1").arg(n).toLatin1().constData());
        sims.push_back(std::make_unique<SimProcess>(
            std::vector<std::string>{"--pty", simPty(dir, n).toStdString(), "--log",
                                     simLog(dir, n).toStdString(), "--start-delay", "2"}));
    }
    return sims;
}

// [Analysers] Count=4 of kinds 1, 2, 1, 2, analyser K on port K, the device of port K
// simulator K's pseudo-terminal; one-minute studies.
bool writeSettings(const QTemporaryDir& dir) {
    QByteArray ini = "[Analysers]\nCount=4\n";
    QByteArray ports = "[Com_Port]\n";
    for (int n = 1; n <= kAnalysers; ++n) {
        ini += "Kind_" + QByteArray::number(n) + "=" + QByteArray::number(kKinds[n - 1]) + "\n";
        ports += "Number_Port_" + QByteArray::number(n) + "=" + QByteArray::number(n) + "\n";
        ports += "Device_Port_" + QByteArray::number(n) + "=" + simPty(dir, n).toUtf8() + "\n";
    }
    ini += ports + "[Time]\nTime_Issl_1=1\n";
    QFile f(dir.filePath(QStringLiteral("Torvel_Conf.ini")));
    return f.open(QIODevice::WriteOnly) && f.write(ini) == ini.size();
}

struct FourAnalysers {
    QTemporaryDir dir;
    std::vector<std::unique_ptr<SimProcess>> sims = startSims(dir);
    bool settingsWritten = writeSettings(dir);
    Answers answers;
    SettingsFiles settings{ProgramFolder{dir.path().toStdString()}};
    PasswordStore passwords{dir.filePath(QStringLiteral("passwords"))};
    std::unique_ptr<db::Database> database =
        testing::seededDatabase(dir.filePath(QStringLiteral("Torvel_Base.db")));
    MainWindow window{settings, answers, passwords, [] {}, database.get()};

    // The widget of this class whose accessible name is `name`, as a UI tool finds it.
    template <typename W>
    W* named(QWidget* under, const QString& name) const {
        for (W* w : under->findChildren<W*>()) {
            if (w->accessibleName() == name) {
                return w;
            }
        }
        return nullptr;
    }
};

// "Начать" in the new-study question.
void answerStart() {
    testing::onNextDialog([](QWidget* dialog) {
        for (auto* b : dialog->findChildren<QPushButton*>()) {
            if (b->text() == QStringLiteral("&Начать")) {
                b->click();
            }
        }
    });
}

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
        auto* page = f.named<LiveStudyPage>(f.window.pages(), QStringLiteral("Новое исследование %1").arg(n));
        ASSERT_NE(page, nullptr) << n;
        const int tab = f.window.pages()->indexOf(page);
        ASSERT_TRUE(f.window.pages()->isTabVisible(tab)) << n;
        pages.push_back(page);
        f.window.pages()->setCurrentWidget(page);
        auto* start = f.named<QPushButton>(page, QStringLiteral("Запуск исследования"));
        ASSERT_NE(start, nullptr) << n;
        ASSERT_TRUE(start->isEnabled()) << n;
        answerStart();
        start->click();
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
        for (const auto& l : torvel::testing::readSimLog(simLog(f.dir, n))) {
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
