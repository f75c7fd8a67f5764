// The chart layer on its own: the point-label rule, the judged value of a live
// cell, and the chart's zoom, cursor and rendering.
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QTest>

#include <qcustomplot.h>

#include "charts/chart_view.h"
#include "charts/indicator_grid.h"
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

}  // namespace
}  // namespace torvel::charts
