// The combined chart with more than two analysers: a curve and a grid row for
// each run of the set, in analyser order, on the manual clock with in-process analysers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QLocale>
#include <QScrollBar>

#include <set>
#include <tuple>

#include "app/app_state.h"
#include "app/pages/combined_chart_page.h"
#include "app/run_hooks.h"
#include "app/study_runs.h"
#include "charts/pens.h"
#include "charts/point_labels.h"
#include "core/indicator_texts.h"
#include "db/patients.h"
#include "page_context.h"
#include "sim_analyser.h"

namespace torvel::app {
namespace {

using device::Millis;
using testing::PageContext;
using testing::SimAnalyser;

constexpr Millis kMinute{60 * 1000};

// Analysers of the given kinds (analyser n of kinds[n - 1]), their runs and the combined chart.
struct CombinedFixture {
    explicit CombinedFixture(const std::vector<int>& kinds) {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        std::vector<device::SerialLink*> ports;
        std::vector<Analyser> analysers;
        for (std::size_t i = 0; i < kinds.size(); ++i) {
            sims.push_back(std::make_unique<SimAnalyser>(clock, ui, kinds[i], testing::workedAnalyser()));
            ports.push_back(&sims.back()->link);
            analysers.push_back({static_cast<int>(i) + 1, &analyserKind(kinds[i])});
        }
        runs = std::make_unique<StudyRunSet>(
            pc.context, RunLinks{ports, {}, clock, ui, {}},
            windowRunHooks(
                pc.context,
                [](const Analyser&) {
                    return acquisition::NewStudyDecision{acquisition::NewStudyDecision::Kind::Start, 0};
                }),
            analysers);
        pc.context.runs = runs.get();
        page = std::make_unique<CombinedChartPage>(pc.context, *runs);
        // What each run drew on its live curve since its last clearing.
        drawn.resize(kinds.size());
        for (StudyRun* run : runs->all()) {
            auto& points = drawn[static_cast<std::size_t>(run->number() - 1)];
            QObject::connect(run, &StudyRun::liveCleared, [&points] { points.clear(); });
            QObject::connect(run, &StudyRun::livePoint,
                             [&points](double x, double y) { points.emplace_back(x, y); });
        }
    }
    ~CombinedFixture() { QLocale::setDefault(QLocale::c()); }

    // Starts analyser n's study for a patient of its own.
    void startFor(int n, const QString& surname) {
        db::Patient p;
        p.F = surname;
        p.I = QStringLiteral("Анна");
        p.NN = db::PatientRepository(*pc.database).insert(p);
        pc.patient.set(p);
        runs->run(n).start();
        ASSERT_TRUE(runs->run(n).active()) << n;
    }
    // Advances the clock until analyser n's study has found its start and taken `points` points.
    bool advanceUntil(int n, int points) {
        const auto& run = runs->run(n).acquisition();
        const Millis until = clock.now() + 15 * kMinute;
        while (!(run.startFound() && run.Nom_Toch() >= points) && clock.now() < until) {
            clock.advance(Millis(100));
        }
        return run.startFound() && run.Nom_Toch() >= points;
    }

    PageContext pc;
    device::ManualClock clock;
    device::testing::RecordingObserver ui;
    std::vector<std::unique_ptr<SimAnalyser>> sims;
    std::unique_ptr<StudyRunSet> runs;
    std::unique_ptr<CombinedChartPage> page;
    std::vector<std::vector<QPointF>> drawn;
};

// Four analysers of both kinds, three of them studying from different minutes and the second idle:
// each run's samples, points and values land on its own curve, point series and grid row.
TEST(CombinedChart, EachRunOfFourLandsOnItsOwnCurveAndRow) {
    CombinedFixture f({1, 2, 1, 2});
    ASSERT_EQ(f.page->slotCount(), 4);
    ASSERT_EQ(f.page->grid()->rowCount(), 4);
    EXPECT_EQ(f.page->chart()->title(), QStringLiteral("Общий график четырёх текущих исследований"));

    const std::pair<int, QString> studies[] = {{4, QStringLiteral("Четвертакова")},
                                               {1, QStringLiteral("Первова")},
                                               {3, QStringLiteral("Третьякова")}};
    int wanted = 60;
    for (const auto& [n, surname] : studies) {
        f.startFor(n, surname);
        ASSERT_TRUE(f.advanceUntil(n, wanted)) << n;
        wanted -= 15;  // the later ones shorter, so that no two curves are alike
    }

    auto* chart = f.page->chart();
    auto* grid = f.page->grid();
    const char sep = decimalSeparator();
    std::set<int> lengths;
    for (const auto& [n, surname] : studies) {
        SCOPED_TRACE(n);
        const auto& drawn = f.drawn[static_cast<std::size_t>(n - 1)];
        ASSERT_FALSE(drawn.empty());
        ASSERT_EQ(chart->pointCount(f.page->curveSeries(n)), static_cast<int>(drawn.size()));
        for (int i = 0; i < static_cast<int>(drawn.size()); ++i) {
            ASSERT_EQ(chart->point(f.page->curveSeries(n), i), drawn[static_cast<std::size_t>(i)]) << i;
        }
        lengths.insert(static_cast<int>(drawn.size()));

        std::vector<QPointF> points;
        for (const auto& p : charts::livePoints(f.runs->run(n).cells())) {
            if (p) {
                points.emplace_back(p->x, p->y);
            }
        }
        ASSERT_FALSE(points.empty());
        ASSERT_EQ(chart->pointCount(f.page->pointSeries(n)), static_cast<int>(points.size()));
        for (int i = 0; i < static_cast<int>(points.size()); ++i) {
            EXPECT_EQ(chart->point(f.page->pointSeries(n), i), points[static_cast<std::size_t>(i)]) << i;
        }

        EXPECT_EQ(grid->item(n - 1, 0)->text(), surname);
        EXPECT_EQ(grid->item(n - 1, 1)->text(), f.runs->run(n).header().started);
        int filled = 0;
        for (int k = 1; k <= kSlotCount; ++k) {
            const auto& value = f.runs->run(n).cells().cell(k);
            const QString text =
                value ? QString::fromStdString(liveIndicatorText(k, *value, sep)) : QString();
            EXPECT_EQ(grid->item(n - 1, k + 1)->text(), text) << "D" << k;
            filled += text.isEmpty() ? 0 : 1;
        }
        EXPECT_GT(filled, 0);
    }
    EXPECT_EQ(lengths.size(), 3U) << "three curves of their own lengths";

    // The idle second analyser's curve, points and row stay empty.
    EXPECT_EQ(chart->pointCount(f.page->curveSeries(2)), 0);
    EXPECT_EQ(chart->pointCount(f.page->pointSeries(2)), 0);
    for (int c = 0; c < grid->columnCount(); ++c) {
        const QTableWidgetItem* it = grid->item(1, c);
        EXPECT_TRUE(it == nullptr || it->text().isEmpty()) << c;
    }

    // Analysers 1 and 3 share their kind's pen: the third takes a colour apart, the first keeps its own.
    EXPECT_EQ(chart->pen(f.page->curveSeries(1)).color(), f.runs->run(1).curvePen().color());
    for (int a = 1; a <= 4; ++a) {
        for (int b = 1; b < a; ++b) {
            EXPECT_TRUE(charts::coloursDiffer(chart->pen(f.page->curveSeries(a)).color(),
                                              chart->pen(f.page->curveSeries(b)).color()))
                << a << " " << b;
        }
    }
}

// The number of slots and the title follow the number of analysers; one or two give the two-analyser page.
TEST(CombinedChart, ASlotPerAnalyserAndNeverFewerThanTwo) {
    const std::tuple<std::vector<int>, int, const char*> cases[] = {
        {{1}, 2, "двух"},
        {{1, 2}, 2, "двух"},
        {{1, 2, 1}, 3, "трёх"},
        {{2, 2, 1, 1, 2}, 5, "пяти"},
        {{1, 2, 1, 2, 1, 2, 1, 2}, 8, "восьми"},
    };
    for (const auto& [kinds, slotCount, howMany] : cases) {
        CombinedFixture f(kinds);
        EXPECT_EQ(f.page->slotCount(), slotCount);
        EXPECT_EQ(f.page->grid()->rowCount(), slotCount);
        EXPECT_EQ(f.page->chart()->title(),
                  QStringLiteral("Общий график %1 текущих исследований").arg(QString::fromUtf8(howMany)));
    }
}

}  // namespace
}  // namespace torvel::app
