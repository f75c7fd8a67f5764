// The chart layer on its own: the point-label rule, the judged value of a live
// cell, and the chart's zoom, cursor and rendering.
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QTest>

#include <qcustomplot.h>

#include "charts/chart_view.h"
#include "charts/indicator_grid.h"
#include "charts/label_layout.h"
#include "charts/pens.h"
#include "charts/point_labels.h"
#include "support/sim_process.h"

namespace torvel::charts {
namespace {

ExactPoints normPoints() {
    ExactPoints p;
    p.amplitude = {350, 500, 520, 0, 600, 640, 610};
    p.time = {0, 4, 8, 12, 20, 30, 50};
    return p;
}

TEST(PointLabels, TheFirstMatchInTheRuleOrderNamesThePoint) {
    const ExactPoints refs = normPoints();
    struct Case {
        double x, y;
        std::optional<std::string> label;
    };
    const Case cases[] = {
        {4, 500, "A1=500\rT1=4 мин"},   {0, 350, "A0=350\rT0=0 мин"},
        {17, 350, "A0=350\rT0=17 мин"},                             // A0 compares the amplitude alone
        {8, 520, "A2=520\rT2=8 мин"},   {20.5, 600, std::nullopt},  // A4's amplitude at another time
        {50, 610, "A6=610\rT6=50 мин"}, {1, 2, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pointLabel(c.x, c.y, refs, ','), c.label) << c.x << " " << c.y;
    }
    // A1 is asked before A0: a point that is both is labelled A1.
    ExactPoints same = refs;
    same.amplitude[1] = 350;
    same.time[1] = 0;
    EXPECT_EQ(pointLabel(0, 350, same, ','), "A1=350\rT1=0 мин");
    EXPECT_EQ(pointLabel(
                  12.5, 600,
                  [] {
                      ExactPoints p = normPoints();
                      p.time[4] = 12.5;
                      return p;
                  }(),
                  ','),
              "A4=600\rT4=12,5 мин");
}

TEST(PointLabels, LivePointsCompareTheTextsOfTheGrid) {
    IndicatorCells cells;
    cells.showIndicator(1, 480);   // A0
    cells.showIndicator(2, 500);   // A1
    cells.showIndicator(3, 12.5);  // T1
    cells.showIndicator(5, 595);   // A2 without its time
    const LivePoints refs(cells, ',');
    EXPECT_EQ(pointLabel(12.5, 500, refs, ','), "A1=500\rT1=12,5 мин");
    EXPECT_EQ(pointLabel(0, 480, refs, ','), "A0=480\rT0=0 мин");
    EXPECT_EQ(pointLabel(3, 595, refs, ','), std::nullopt) << "an empty time cell matches nothing";
    const auto points = livePoints(cells);
    ASSERT_TRUE(points[0] && points[1] && points[2]);
    EXPECT_EQ(points[0]->x, 0);
    EXPECT_EQ(points[1]->x, 12.5);
    EXPECT_EQ(points[2]->x, 0) << "a point without its time stands at 0";
    EXPECT_FALSE(points[3]);
}

TEST(LiveGrid, CellsAreJudgedByTheirShownNumberWithBoundsInNorm) {
    EXPECT_EQ(judgedValue(QStringLiteral("12,5 мин."), ','), 12.5);
    EXPECT_EQ(judgedValue(QStringLiteral("5,16 %"), ','), 5.16);
    EXPECT_EQ(judgedValue(QStringLiteral("1045"), ','), 1045);
    EXPECT_EQ(judgedValue(QString(), ','), std::nullopt);
    EXPECT_EQ(judgedValue(QStringLiteral("abc"), ','), std::nullopt);

    NormIntervals norm;
    norm.min[6] = 30;  // KTA
    norm.max[6] = 33.3;
    norm.min[8] = 10;  // T3
    norm.max[8] = 16.6;
    std::array<bool, kSlotCount> flags{};
    IndicatorCells cells;
    cells.showIndicator(7, 33.3333);  // shown as 33,3: on the bound, in norm
    cells.showIndicator(9, 16.64);    // shown as 16,6 мин.
    auto v = judgeLiveValues(cells, norm, flags, ',');
    EXPECT_EQ(v.texts[6], QStringLiteral("33,3"));
    EXPECT_FALSE(v.red[6]);
    EXPECT_FALSE(v.red[8]);
    cells.showIndicator(9, 16.7);
    v = judgeLiveValues(cells, norm, flags, ',');
    EXPECT_TRUE(v.red[8]);
    // A cleared cell is not red, and keeps its flag until it is drawn again.
    cells.clear();
    v = judgeLiveValues(cells, norm, flags, ',');
    EXPECT_FALSE(v.red[8]);
    EXPECT_TRUE(flags[8]);
}

// At the start of a study A2, T2, KTA, MA and ITS have no points yet: their cells are empty, not a
// red 0, though 0 lies outside every one of their intervals.
TEST(LiveGrid, ValuesNotReachedYetAreEmptyNeverARedZero) {
    NormIntervals norm;
    for (int k = 1; k <= kSlotCount; ++k) {
        norm.min[static_cast<std::size_t>(k - 1)] = 1;
        norm.max[static_cast<std::size_t>(k - 1)] = 2000;
    }
    IndicatorEngine engine([] { return IndicatorSettings{}; });
    IndicatorCells cells;
    engine.setLiveDisplay(1, &cells);
    LiveIndicatorGrid grid;
    grid.setIntervals(norm);
    TA time{};
    DA data{};
    for (int i = 0; i < 3; ++i) {
        time[i] = i == 0 ? 0.1 : i / 10.0;
        data[i] = 731;
        (void)engine.SalcTekPokaz(1, i, time, data);
        grid.showValues(cells, ',');
        EXPECT_EQ(grid.valueText(1), QStringLiteral("731"));
        for (const int k : {5, 6, 7, 16, 17}) {
            EXPECT_EQ(grid.valueText(k), QString()) << i << " slot " << k;
            EXPECT_FALSE(grid.outOfNorm(k)) << i << " slot " << k;
        }
    }
}

TEST(Pens, SettingsValuesAndPensConvertBothWays) {
    EXPECT_EQ(colourOf(255), QColor(255, 0, 0));
    EXPECT_EQ(colourOf(16711680), QColor(0, 0, 255));
    EXPECT_EQ(colourValue(QColor(0xFF, 0x80, 0x00)), 33023);
    for (long long code = 1; code <= 6; ++code) {
        const StoredPen stored{3, 8388736, code};
        const StoredPen back = storedPen(penOf(stored));
        EXPECT_EQ(back.width, 3);
        EXPECT_EQ(back.colour, 8388736);
        EXPECT_EQ(back.style, code);
    }
    EXPECT_EQ(storedPen(penOf({1, 0, 42})).style, 1) << "an unknown code draws solid";
}

// Eight analysers may draw in one colour (two kinds, one pen each): each line after the first
// takes a colour apart from all those before it, and keeps its width and style.
TEST(Pens, EightLinesOfOneColourComeOutApart) {
    for (const QRgb rgb : {0xFF0000u, 0x0000A0u, 0x800080u, 0x000000u, 0x808080u, 0xFFFF00u, 0x008000u}) {
        const QPen pen(QColor::fromRgb(rgb), 2, Qt::DashLine);
        std::vector<QPen> lines{pen};
        for (int n = 2; n <= 8; ++n) {
            lines.push_back(penApartFrom(pen, lines));
        }
        EXPECT_EQ(lines.front().color(), pen.color()) << "the first keeps its colour";
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].width(), 2);
            EXPECT_EQ(lines[i].style(), Qt::DashLine);
            for (std::size_t j = 0; j < i; ++j) {
                EXPECT_TRUE(coloursDiffer(lines[i].color(), lines[j].color()))
                    << QColor::fromRgb(rgb).name().toStdString() << ": line " << i + 1 << " "
                    << lines[i].color().name().toStdString() << " like line " << j + 1 << " "
                    << lines[j].color().name().toStdString();
            }
        }
    }
    // A line already apart keeps its colour; one like the only other is as before.
    const QPen green(QColor(0, 150, 0), 3);
    EXPECT_EQ(penApartFrom(green, std::vector<QPen>{QPen(Qt::red), QPen(Qt::blue)}).color(), green.color());
    EXPECT_EQ(penApartFrom(QPen(QColor(0, 0, 0x80)), QPen(QColor(0, 0, 0xA0))).color(), QColor(Qt::red));
}

TEST(ChartView, DragsZoomToTheRightAndRestoreToTheLeftAClickMovesTheCursor) {
    ChartView chart;
    chart.resize(800, 500);
    chart.show();
    const int line = chart.addLine(QPen(Qt::red));
    for (int i = 0; i <= 700; ++i) {
        chart.addPoint(line, i / 10.0, 300 + i);
    }
    chart.setCursorSeries(line);
    chart.setCursorShown(true);
    chart.replotNow();
    QCustomPlot* plot = chart.plot();
    const auto px = [&](double x, double y) {
        return QPoint(static_cast<int>(plot->xAxis->coordToPixel(x)),
                      static_cast<int>(plot->yAxis->coordToPixel(y)));
    };
    QTest::mousePress(plot, Qt::LeftButton, {}, px(10, 800));
    QTest::mouseMove(plot, px(30, 200));
    QTest::mouseRelease(plot, Qt::LeftButton, {}, px(30, 200));
    EXPECT_TRUE(chart.zoomed());
    EXPECT_NEAR(chart.xRange().first, 10, 0.5);
    EXPECT_NEAR(chart.xRange().second, 30, 0.5);
    EXPECT_NEAR(chart.yRange().first, 200, 10);
    chart.replotNow();
    QTest::mousePress(plot, Qt::LeftButton, {}, px(25, 500));
    QTest::mouseMove(plot, px(12, 500));
    QTest::mouseRelease(plot, Qt::LeftButton, {}, px(12, 500));
    EXPECT_FALSE(chart.zoomed());
    EXPECT_EQ(chart.xRange(), std::make_pair(0.0, 70.0));

    chart.replotNow();
    double seenX = -1;
    double seenY = -1;
    QObject::connect(&chart, &ChartView::cursorMoved, [&](double x, double y) {
        seenX = x;
        seenY = y;
    });
    QTest::mouseClick(plot, Qt::LeftButton, {}, px(45, 500));
    EXPECT_NEAR(seenX, 45, 0.2);
    EXPECT_NEAR(seenY, 300 + seenX * 10, 1.1) << "the readout snaps to the curve";
    EXPECT_TRUE(chart.readout().startsWith(QStringLiteral("Курсор: X: ")));

    const QImage image = chart.render(QSize(1200, 700));
    EXPECT_EQ(image.size(), QSize(1200, 700));
}

TEST(ChartView, AWideTitleGoesOnTwoLinesEachShortenedToTheChartWidth) {
    ChartView chart;
    const QString title = QStringLiteral(
        "График исследования пациента - [Константинопольский Александрвладимирс Владимировичевский]");
    chart.show();
    chart.setTitle(title);
    const QFontMetrics metrics(chart.titleFont());
    struct Case {
        int width;
        QString firstLine;
        bool elided;
    };
    const Case cases[] = {
        {2000, title, false},
        {900, QStringLiteral("График исследования пациента -"), false},
        {440, QStringLiteral("График исследования пациента -"), true},
    };
    for (const Case& c : cases) {
        chart.resize(c.width, 400);
        const QStringList lines = chart.shownTitle().split(QLatin1Char('\n'));
        EXPECT_EQ(lines.front(), c.firstLine) << c.width;
        EXPECT_EQ(lines.back().endsWith(QChar(0x2026)), c.elided) << c.width;
        for (const QString& line : lines) {
            EXPECT_LE(metrics.horizontalAdvance(line), c.width - 16) << c.width << ": " << line.toStdString();
        }
    }
    EXPECT_EQ(chart.title(), title) << "the whole title is kept";
}

TEST(ChartView, ABurstOfPointsIsDrawnInOneRepaint) {
    ChartView chart;
    chart.resize(600, 400);
    chart.show();
    const int line = chart.addLine(QPen(Qt::red));
    const int before = chart.replots();
    for (int i = 0; i < 1000; ++i) {
        chart.addPoint(line, i / 10.0, 500);
    }
    EXPECT_EQ(chart.replots(), before) << "nothing is drawn while the points arrive";
    ASSERT_TRUE(torvel::testing::waitFor([&] { return chart.replots() > before; }, 5000));
    EXPECT_EQ(chart.replots(), before + 1);
    EXPECT_EQ(chart.pointCount(line), 1000);
}

TEST(ChartView, AHiddenChartDrawsOnlyWhenItIsPainted) {
    // Another analyser's tab: its chart takes the points but spends nothing on drawing them.
    ChartView hidden;
    hidden.resize(600, 400);
    ChartView shown;
    shown.resize(600, 400);
    shown.show();
    const int hiddenLine = hidden.addLine(QPen(Qt::red, 3));
    const int shownLine = shown.addLine(QPen(Qt::red, 3));
    const int hiddenBefore = hidden.replots();
    const int shownBefore = shown.replots();
    for (int i = 0; i < 100; ++i) {
        hidden.addPoint(hiddenLine, i / 10.0, 500);
        shown.addPoint(shownLine, i / 10.0, 500);
    }
    // Both throttles started together: once the shown chart has drawn, the hidden one's slot has passed.
    ASSERT_TRUE(torvel::testing::waitFor([&] { return shown.replots() > shownBefore; }, 5000));
    EXPECT_EQ(hidden.replots(), hiddenBefore);

    const QImage picture = hidden.grab().toImage();
    EXPECT_EQ(hidden.replots(), hiddenBefore + 1) << "a picture of it is drawn with every point";
    int red = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            red += c.red() > 200 && c.green() < 60 && c.blue() < 60 ? 1 : 0;
        }
    }
    EXPECT_GT(red, 100) << "the curve is in the picture";
}

TEST(ChartView, LabelsFollowTheirPointsAndTheSwitch) {
    ChartView chart;
    const int dots = chart.addPoints(Qt::blue);
    chart.setData(dots, {{0, 500}, {4, 520}});
    chart.setLabels(dots, {QStringLiteral("A0=500\rT0=0 мин"), QString()});
    EXPECT_EQ(chart.labels(dots).size(), 2);
    chart.setLabelsVisible(dots, false);
    EXPECT_FALSE(chart.labelsVisible(dots));
    chart.clear(dots);
    EXPECT_EQ(chart.pointCount(dots), 0);
    EXPECT_TRUE(chart.labels(dots).isEmpty());
    // The value axis grows to hold a curve above 1000 when asked to.
    const int line = chart.addLine(QPen(Qt::red));
    chart.addPoint(line, 1, 1052);
    EXPECT_EQ(chart.yRange().second, 1000);
    chart.setYGrowth(true);
    chart.addPoint(line, 2, 1052);
    EXPECT_EQ(chart.yRange().second, 1100);
}

// Points piled on one another, as the charts get them: each case is a set of point series (the
// first argument of each its colour), all labelled.
struct PiledCase {
    const char* name;
    std::vector<std::vector<std::pair<QPointF, QString>>> series;
};

std::vector<PiledCase> piledCases() {
    const auto label = [](int p, double x, double y) {
        return QStringLiteral("A%1=%2\rT%1=%3 мин").arg(p).arg(y).arg(x);
    };
    PiledCase one{"one curve whose A4 and A5 nearly coincide", {{}}};
    for (const auto& [p, x, y] : std::vector<std::tuple<int, double, double>>{{0, 0, 500},
                                                                              {1, 3, 520},
                                                                              {2, 6, 600},
                                                                              {3, 26, 1036},
                                                                              {4, 30, 1040},
                                                                              {5, 30.4, 1041},
                                                                              {6, 45, 1020}}) {
        one.series[0].push_back({{x, y}, label(p, x, y)});
    }
    PiledCase overlaid{"ten studies with A0..A2 at the same places", {}};
    for (int s = 0; s < 10; ++s) {
        overlaid.series.push_back({{{0, 500}, label(0, 0, 500)},
                                   {{3, 520 + s * 0.5}, label(1, 3, 520 + s)},
                                   {{6 + s * 0.01, 600}, label(2, 6 + s * 0.1, 600 + s)}});
    }
    PiledCase norm{"the norm's labels over the live ones", {{}, {}}};
    for (const auto& [p, x, y] :
         std::vector<std::tuple<int, double, double>>{{0, 0, 350}, {1, 4, 500}, {2, 8, 520}, {4, 20, 600}}) {
        norm.series[0].push_back({{x, y}, label(p, x, y)});
        norm.series[1].push_back({{x, y}, label(p, x, y + 1)});
    }
    return {one, overlaid, norm};
}

TEST(LabelLayout, PiledLabelsNeverCoverOneAnotherInTheWindowOrThePicture) {
    for (const PiledCase& c : piledCases()) {
        ChartView chart;
        chart.setXRange(0, 60);
        chart.setYRange(0, 1200);
        int labelled = 0;
        for (std::size_t s = 0; s < c.series.size(); ++s) {
            const int dots = chart.addPoints(QColor::fromHsv(static_cast<int>(s) * 36 % 360, 255, 200));
            std::vector<QPointF> points;
            QStringList texts;
            for (const auto& [p, text] : c.series[s]) {
                points.push_back(p);
                texts << text;
            }
            chart.setData(dots, points);
            chart.setLabels(dots, texts);
            labelled += static_cast<int>(texts.size());
        }
        const auto noneIntersect = [&](const char* where) {
            const auto& rects = chart.labelRects();
            EXPECT_GE(static_cast<int>(rects.size()), std::min(labelled, 7)) << c.name << ", " << where;
            for (std::size_t i = 0; i < rects.size(); ++i) {
                for (std::size_t j = i + 1; j < rects.size(); ++j) {
                    EXPECT_FALSE(rects[i].intersects(rects[j]))
                        << c.name << ", " << where << ": " << i << " and " << j;
                }
            }
        };
        chart.resize(700, 450);
        chart.show();
        chart.replotNow();
        noneIntersect("window");
        const QSize picture(1200, 700);
        (void)chart.render(picture);
        noneIntersect("picture");
        for (const QRectF& r : chart.labelRects()) {
            EXPECT_TRUE(QRectF(QPointF(0, 0), picture).contains(r)) << c.name;
        }
    }
}

TEST(LabelLayout, ALabelNamedAtTheSamePlaceIsLeftOutAndCrowdedOnesStandOffWithALeader) {
    const LabelRect area{0, 0, 400, 300};
    std::vector<LabelWanted> wanted;
    for (int i = 0; i < 4; ++i) {
        wanted.push_back({200, 150, 60, 24, i == 3 ? "A0=500" : "A1=52" + std::to_string(i)});
    }
    wanted.push_back({200.5, 150.5, 60, 24, "A0=500"});
    const auto placed = placeLabels(wanted, area);
    EXPECT_TRUE(placed[3].shown);
    EXPECT_FALSE(placed[4].shown) << "the same text at the same place is named already";
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_TRUE(placed[i].shown && area.contains(placed[i].rect)) << i;
        for (std::size_t j = i + 1; j < 4; ++j) {
            EXPECT_FALSE(placed[i].rect.intersects(placed[j].rect)) << i << " and " << j;
        }
    }
    // The first label stands right above its point, the second right below: no leader for either.
    EXPECT_FALSE(placed[0].leader);
    EXPECT_DOUBLE_EQ(placed[0].rect.left + placed[0].rect.width / 2, 200);
    EXPECT_LT(placed[0].rect.bottom(), 150);
    EXPECT_GT(placed[0].rect.bottom(), 140);
    EXPECT_FALSE(placed[1].leader);
    EXPECT_GT(placed[1].rect.top, 150);
    // Many labels at one point: the far ones are joined to it by a line.
    std::vector<LabelWanted> crowd(20, LabelWanted{200, 150, 60, 24, {}});
    for (std::size_t i = 0; i < crowd.size(); ++i) {
        crowd[i].text = "A2=" + std::to_string(600 + i);
    }
    const auto far = placeLabels(crowd, area);
    EXPECT_TRUE(
        std::any_of(far.begin(), far.end(), [](const LabelPlaced& p) { return p.shown && p.leader; }));
    for (std::size_t i = 0; i < far.size(); ++i) {
        for (std::size_t j = i + 1; j < far.size(); ++j) {
            EXPECT_FALSE(far[i].shown && far[j].shown && far[i].rect.intersects(far[j].rect));
        }
    }
}

TEST(LabelLayout, HoveringAPointShowsEveryLabelThere) {
    ChartView chart;
    const int a = chart.addPoints(Qt::blue);
    const int b = chart.addPoints(Qt::red);
    chart.setData(a, {{10, 500}});
    chart.setData(b, {{10, 500}});
    chart.setLabels(a, {QStringLiteral("A1=500")});
    chart.setLabels(b, {QStringLiteral("A1=500")});
    chart.resize(600, 400);
    chart.show();
    chart.replotNow();
    EXPECT_EQ(chart.labelRects().size(), 1u) << "one label names the place";
    const QPointF at(chart.plot()->xAxis->coordToPixel(10), chart.plot()->yAxis->coordToPixel(500));
    EXPECT_EQ(chart.labelsNear(at), QStringList{QStringLiteral("A1=500")});
    EXPECT_TRUE(chart.labelsNear(at + QPointF(40, 0)).isEmpty());
}

}  // namespace
}  // namespace torvel::charts
