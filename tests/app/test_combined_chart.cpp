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

#include "app/pages/combined_chart_page.h"
#include "app/run_hooks.h"
#include "app/run_pens.h"
#include "app/session_names.h"
#include "charts/pens.h"
#include "charts/point_labels.h"
#include "core/indicator_texts.h"
#include "core/slot_map.h"
#include "db/patients.h"
#include "page_context.h"
#include "session/study_runs.h"
#include "sim_analyser.h"

namespace torvel::app {
namespace {

using device::Millis;
using testing::PageContext;
using testing::SimAnalyser;

constexpr Millis kChartMinute{60 * 1000};

// The worked curve, its clotting part scaled: a curve of analyser n's own.
device::AnalyserConfig scaledAnalyser(double scale) {
    device::AnalyserConfig c = testing::workedAnalyser();
    const double base = c.curve.front();
    for (auto& v : c.curve) {
        v = static_cast<std::uint16_t>(base + (v - base) * scale);
    }
    return c;
}

// Analysers of the given kinds (analyser n of kinds[n - 1]), their runs and the combined chart;
// with `spread`, each analyser's curve rises higher than the one before.
struct CombinedFixture {
    explicit CombinedFixture(const std::vector<int>& kinds, bool spread = false) {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        std::vector<device::SerialLink*> ports;
        std::vector<Analyser> analysers;
        for (std::size_t i = 0; i < kinds.size(); ++i) {
            const double scale = spread ? 0.5 + 0.15 * static_cast<double>(i) : 1.0;
            sims.push_back(std::make_unique<SimAnalyser>(clock, ui, kinds[i], scaledAnalyser(scale)));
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
        const Millis until = clock.now() + 15 * kChartMinute;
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
    EXPECT_EQ(chart->pen(f.page->curveSeries(1)).color(), curvePen(f.runs->run(1)).color());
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

// Pictures of the page with eight analysers studying patients of long names, one row with values as
// wide as they come, at the sizes of the main window's page area: every row, value and name readable.
TEST(CombinedChart, RendersEightStudies) {
    CombinedFixture f({1, 2, 1, 2, 1, 2, 1, 2}, true);
    // Up to the twenty letters a surname may have, some of the widest.
    const QString surnames[] = {QStringLiteral("Константинопольская"),
                                QStringLiteral("Иванова"),
                                QStringLiteral("Преображенская-Ланге"),
                                QStringLiteral("Ли"),
                                QStringLiteral("Шишмарева-Шумшурина"),
                                QStringLiteral("Жемчужникова-Мещ"),
                                QStringLiteral("Петрова"),
                                QStringLiteral("ЩЩЩЩЩЩЩЩЩЩЩЩЩЩЩЩЩЩЩЩ")};
    for (int n = 1; n <= 8; ++n) {
        f.startFor(n, surnames[n - 1]);
        ASSERT_TRUE(f.advanceUntil(n, 10 + 5 * (8 - n))) << n;
    }
    ASSERT_TRUE(f.advanceUntil(1, 160));
    auto* grid = f.page->grid();
    // Row 5 with values as wide as they come: five-digit amplitudes, the longest study, negative indices.
    IndicatorCells wide;
    for (int k = 1; k <= kSlotCount; ++k) {
        const SlotKind kind = slotInfo(k).kind;
        wide.showIndicator(k, kind == SlotKind::Amplitude ? 99999.0
                              : kind == SlotKind::Time    ? 100.0
                              : kind == SlotKind::Percent ? -100.0
                                                          : -9999.99);
    }
    grid->setValues(5, wide, f.runs->run(5).header().intervals, decimalSeparator());
    f.page->findChild<QCheckBox*>(QStringLiteral("CheckBox_Label_Point_Three_Issl"))->setChecked(true);

    const QString dir = QStringLiteral(TORVEL_SCREENSHOTS);
    QDir().mkpath(dir);
    for (const QSize size : {QSize(1366, 800), QSize(1024, 768)}) {
        SCOPED_TRACE(size.width());
        // The page area of the main window: less the menus, tool bar, tabs and status bar.
        f.page->resize(size.width() - 8, size.height() - 130);
        f.page->show();
        QApplication::processEvents();
        f.page->chart()->replotNow();
        const QImage shot = f.page->grab().toImage();
        EXPECT_TRUE(shot.save(
            QStringLiteral("%1/combined-8-%2x%3.png").arg(dir).arg(size.width()).arg(size.height())));

        EXPECT_EQ(f.page->chart()->shownTitle(), f.page->chart()->title());
        EXPECT_GE(f.page->chart()->height(), 300) << "the chart keeps most of the page";
        EXPECT_GE(grid->viewport()->height(), 8 * grid->rowHeight(0)) << "all eight rows at once";
        for (int r = 0; r < grid->rowCount(); ++r) {
            for (int c = 0; c < grid->columnCount(); ++c) {
                const QTableWidgetItem* it = grid->item(r, c);
                const QString text = it != nullptr ? it->text() : QString();
                EXPECT_LE(QFontMetrics(it != nullptr ? it->font() : grid->font()).horizontalAdvance(text) + 6,
                          grid->columnWidth(c))
                    << "row " << r << " column " << c << " " << text.toStdString();
            }
        }
        f.page->hide();
    }
}

}  // namespace
}  // namespace torvel::app
