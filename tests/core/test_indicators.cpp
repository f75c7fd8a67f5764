#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <set>

#include "core/curve_file.h"
#include "core/indicators.h"
#include "curve_helpers.h"

namespace torvel {
namespace {

using testing::curveOf;
using testing::passOver;

std::set<int> shownSlots(const IndicatorCells& cells) {
    std::set<int> s;
    for (int k = 1; k <= kSlotCount; ++k) {
        if (cells.shown(k)) {
            s.insert(k);
        }
    }
    return s;
}

std::vector<double> workedCurve() {
    const auto read = readCurveFile(TORVEL_EXAMPLES "/worked-curve.txt");
    EXPECT_EQ(read.error, "");
    return {read.curve.samples.begin(), read.curve.samples.end()};
}

TEST(IndicatorPass, SingleSampleShowsOnlyA0A2AndA5Slots) {
    const auto out = passOver({500});
    EXPECT_EQ(shownSlots(out.cells), (std::set<int>{1, 5, 6, 7, 14, 15, 16, 17}));
    EXPECT_EQ(out.state.A0, 500);
    EXPECT_EQ(out.state.A2, 0);
    EXPECT_EQ(out.state.T2, 0);
    EXPECT_EQ(out.state.KTA, 0);
    EXPECT_EQ(out.state.A5, 500);
    EXPECT_EQ(out.state.T5, 0);
    EXPECT_EQ(out.state.MA, 0);
    EXPECT_EQ(out.state.ITS, 0);
}

TEST(IndicatorPass, FirstLiveSampleFillsTheFieldsTheFirstPassShows) {
    // The first stored sample of a study carries the acquisition time 0.1.
    const auto out = passOver({731}, {}, true);
    IndicatorFields expected{};
    expected[0] = 731;                            // D01
    expected[4] = expected[5] = expected[6] = 0;  // D05..D07
    expected[13] = 731;                           // D14
    expected[14] = 0.1;                           // D15: the sample's time
    expected[15] = expected[16] = 0;              // D16, D17
    EXPECT_EQ(out.fields, expected);
}

TEST(IndicatorPass, RisingCurveUnderBothA1Rules) {
    const auto rising = curveOf({{200, 500, 1}});
    struct Case {
        int rule;
        double A1, T1, IKK, A2, T2, KTA;
    };
    for (const Case c : {Case{0, 500, 0, 0, 600, 10.0, 10}, Case{1, 510, 1.0, 10, 610, 11.0, 10}}) {
        SCOPED_TRACE(c.rule);
        IndicatorSettings s;
        s.a1Rule = c.rule;
        const auto out = passOver(rising, s);
        EXPECT_EQ(out.state.A1, c.A1);
        EXPECT_EQ(out.state.T1, c.T1);
        EXPECT_DOUBLE_EQ(out.state.IKK, c.IKK);
        EXPECT_EQ(out.state.A2, c.A2);
        EXPECT_EQ(out.state.T2, c.T2);
        EXPECT_DOUBLE_EQ(out.state.KTA, c.KTA);
        EXPECT_TRUE(out.cells.shown(2) && out.cells.shown(3) && out.cells.shown(4));
    }
}

TEST(IndicatorPass, DippingStartTakesEarliestOfEquallyCloseSamples) {
    // 494 and 496 are both 1 away from 490 + 5: the earlier one wins.
    auto v = std::vector<double>{500, 495, 490, 492, 494, 496, 498, 500};
    for (int i = 0; i < 100; ++i) {
        v.push_back(502 + 2 * i);
    }
    const auto out = passOver(v);
    EXPECT_EQ(out.state.A1, 494);
    EXPECT_EQ(out.state.T1, 0.4);
    EXPECT_DOUBLE_EQ(out.state.IKK, -15);

    // The MA rules differ by A1 - A0 on such a curve.
    IndicatorSettings fromA0;
    fromA0.maRule = 1;
    const auto other = passOver(v, fromA0);
    EXPECT_EQ(other.state.MA - out.state.MA, out.state.A1 - out.state.A0);
}

TEST(IndicatorPass, NewMinimumPushesTheStartWindowOut) {
    // A minimum at index 15 makes the window 10 + 10 + 15 samples long, so the
    // rise to A1_Min + dA1 at index 30 still counts as A1.
    auto v = curveOf({{15, 500, 0}, {1, 480, 0}, {14, 481, 0}, {1, 485, 0}, {60, 486, 1}});
    const auto out = passOver(v);
    EXPECT_EQ(out.state.A1, 485);
    EXPECT_EQ(out.state.T1, 3.0);
}

TEST(IndicatorPass, CurveEndingInsideTheStartWindowShowsOnlyA0AmongFirstSlots) {
    const auto out = passOver(curveOf({{15, 500, 3}}));
    EXPECT_TRUE(out.cells.shown(1));
    EXPECT_FALSE(out.cells.shown(2) || out.cells.shown(3) || out.cells.shown(4));
    EXPECT_EQ(out.state.A1, 500);
    EXPECT_EQ(out.state.T1, 0);
}

TEST(IndicatorPass, WorkedCurveGivesEveryPublishedValue) {
    const auto out = passOver(workedCurve());
    const auto& s = out.state;
    EXPECT_EQ(s.A0, 500);
    EXPECT_EQ(s.A1, 500);
    EXPECT_EQ(s.T1, 0);
    EXPECT_EQ(s.IKK, 0);
    EXPECT_EQ(s.A2, 600);
    EXPECT_EQ(s.T2, 3.0);
    EXPECT_EQ(s.KTA, 100.0 / 3.0);
    EXPECT_EQ(s.A3, 890);
    EXPECT_EQ(s.T3, 5.9);
    EXPECT_NEAR(s.IKD, 66.10, 0.005);
    EXPECT_EQ(s.A4, 1034);
    EXPECT_EQ(s.T4, 15.9);
    EXPECT_EQ(s.IPS, 14.4);
    EXPECT_EQ(s.A5, 1062);
    EXPECT_EQ(s.T5, 29.8);
    EXPECT_EQ(s.MA, 562);
    EXPECT_NEAR(s.ITS, 18.86, 0.005);
    EXPECT_EQ(s.A6, 1033);
    EXPECT_EQ(s.T6, 39.8);
    EXPECT_NEAR(s.IRLS, 5.16, 0.005);
    EXPECT_EQ(shownSlots(out.cells).size(), 20u);

    // A1 equals A0 here, so the other MA rule gives the same MA.
    IndicatorSettings fromA0;
    fromA0.maRule = 1;
    EXPECT_EQ(passOver(workedCurve(), fromA0).state.MA, 562);
}

// Stored times make the first checkpoint window after T2 = 0.1 run from
// 2.1 - 0.1 to 2.1 + 0.1. Evaluated in extended precision both edges miss the
// samples at 2.0 and 2.2, so the checkpoint is the sample at 2.1. Plain double
// arithmetic rounds 0.1 + 1.0 + 1 - 0.1 to exactly 2.0 and would take the
// sample at 2.0 instead, finding A3 = 700 at T3 = 1.0.
TEST(IndicatorPass, ExtendedPrecisionMovesTheCheckpointOffTheWindowEdge) {
    auto v = curveOf({{1, 500, 0}, {1, 600, 0}, {10, 610, 10}});  // A2 = 600 at 0.1, 700 at 1.1
    for (int i = 12; i <= 20; ++i) {
        v.push_back(700 + 5 * (i - 11) - (i == 20 ? 5 : 0));  // 740 at 2.0: a rise of 40 <= 50
    }
    v.push_back(760);  // 2.1: a rise of 60 > 50, no A3 yet
    for (int i = 22; i <= 40; ++i) {
        v.push_back(761);  // flat: the next checkpoint finds A3
    }
    const auto out = passOver(v);
    EXPECT_EQ(out.state.T2, 0.1);
    EXPECT_EQ(out.state.A3, 760);
    EXPECT_EQ(out.state.T3, static_cast<double>(3.1L - 1.0L));
}

TEST(IndicatorPass, LateA2MatchRestartsTheA3Search) {
    // Rise that skips 600 (590 at 2.2 is the first match), plateau, a fall that
    // meets 600 exactly at 20.0, and a second rise.
    auto v = curveOf({{20, 500, 0}, {13, 530, 30}, {117, 900, 0}, {50, 900, -6}});
    const std::size_t earlyLength = 160;  // the fall has not come near 600 yet
    auto tail = curveOf({{11, 600, 20}, {30, 820, 0}});
    v.insert(v.end(), tail.begin(), tail.end());
    ASSERT_EQ(v[200], 600);

    const auto early = passOver({v.begin(), v.begin() + static_cast<long>(earlyLength)});
    EXPECT_EQ(early.state.A2, 590);
    EXPECT_EQ(early.state.T3, 3.2);
    EXPECT_EQ(early.state.A4, 900);  // found 10 minutes after the first T3

    const auto late = passOver(v);
    EXPECT_EQ(late.state.A2, 600);
    EXPECT_EQ(late.state.T2, 20.0);
    EXPECT_EQ(late.state.A3, 800);
    EXPECT_EQ(late.state.T3, 21.0);
    EXPECT_EQ(late.state.A4, 0);  // the curve ends before 31 minutes
}

TEST(IndicatorPass, CellsShownByAnEarlierPassAreStoredWithTheLaterValue) {
    auto v =
        curveOf({{20, 500, 0}, {13, 530, 30}, {117, 900, 0}, {50, 900, -6}, {11, 600, 20}, {30, 820, 0}});
    IndicatorEngine engine([] { return IndicatorSettings{}; });
    IndicatorCells grid;
    engine.setLiveDisplay(1, &grid);
    TA time{};
    DA data{};
    for (int i = 0; i < static_cast<int>(v.size()); ++i) {
        time[i] = liveSampleTime(i);
        data[i] = v[static_cast<std::size_t>(i)];
        engine.SalcTekPokaz(1, i, time, data);
    }
    const auto fields = fieldsToStore(engine.state(), grid);
    EXPECT_TRUE(grid.shown(11));
    EXPECT_EQ(grid.cell(11), 900.0);  // the cell keeps its text
    EXPECT_EQ(fields[10], 0.0);       // the field gets the last pass's A4
}

TEST(IndicatorPass, RecalculationEqualsLivePassWithStoredTimes) {
    std::mt19937 rng(7);
    for (int trial = 0; trial < 50; ++trial) {
        const int n = 1 + static_cast<int>(rng() % 900);
        std::uniform_int_distribution<int> step(-20, 40);
        std::vector<std::uint16_t> samples;
        int value = 300 + static_cast<int>(rng() % 400);
        for (int i = 0; i < n; ++i) {
            value = std::clamp(value + step(rng), 0, 65535);
            samples.push_back(static_cast<std::uint16_t>(value));
        }
        CurveBuffers b;
        fillRecalcBuffers(decodeCurve(encodeCurve(samples)), b);
        b.data[static_cast<std::size_t>(std::min(n, kMaxSamples - 1))] =
            65535;  // beyond the count: must be ignored

        IndicatorEngine engine([] { return IndicatorSettings{}; });
        IndicatorCells stored;
        IndicatorCells live;
        engine.setStoredDisplay(&stored);
        engine.setLiveDisplay(2, &live);
        const IndicatorState recalculated = engine.SalcBasePokaz(b);
        const IndicatorState livePass = engine.SalcTekPokaz(2, n - 1, b.time, b.data);
        for (int k = 1; k <= kSlotCount; ++k) {
            ASSERT_EQ(recalculated.value(k), livePass.value(k)) << "trial " << trial << " slot " << k;
            ASSERT_EQ(stored.shown(k), live.shown(k)) << "trial " << trial << " slot " << k;
        }
    }
}

// The pass computes A2, T2, KTA, MA and ITS as 0 before their points exist; the engine's displays
// show those values empty, and so a study keeps them empty, until the points are reached.
TEST(IndicatorEngine, ValuesWhosePointsAreNotReachedStayEmpty) {
    const std::set<int> unreached = {5, 6, 7, 16, 17};
    // Flat at 500, down to 470, up to 900 (A2 found, the maximum above A1), then flat.
    const auto v = curveOf({{20, 500, 0}, {10, 497, -3}, {100, 470, 5}, {50, 970, 0}});
    struct Case {
        int samples;
        bool reached;
    };
    for (const Case c : {Case{1, false}, Case{12, false}, Case{static_cast<int>(v.size()), true}}) {
        TA time{};
        DA data{};
        CurveBuffers buffers;
        for (int i = 0; i < c.samples; ++i) {
            time[i] = liveSampleTime(i);
            data[i] = v[static_cast<std::size_t>(i)];
            buffers.time[i] = storedSampleTime(i);
            buffers.data[i] = data[i];
        }
        buffers.IndexMassiv = c.samples;
        IndicatorEngine engine([] { return IndicatorSettings{}; });
        IndicatorCells live;
        IndicatorCells stored;
        engine.setLiveDisplay(1, &live);
        engine.setStoredDisplay(&stored);
        for (IndicatorCells* cells : {&live, &stored}) {
            const IndicatorState& st = cells == &live ? engine.SalcTekPokaz(1, c.samples - 1, time, data)
                                                      : engine.SalcBasePokaz(buffers);
            const auto fields = fieldsToStore(st, *cells);
            for (const int k : unreached) {
                const auto i = static_cast<std::size_t>(k - 1);
                EXPECT_EQ(pointReached(st, k), c.reached) << c.samples << " slot " << k;
                EXPECT_EQ(cells->shown(k), c.reached) << c.samples << " slot " << k;
                EXPECT_EQ(fields[i].has_value(), c.reached) << c.samples << " slot " << k;
                if (c.reached) {
                    EXPECT_NE(*fields[i], 0.0) << c.samples << " slot " << k;
                }
            }
            EXPECT_TRUE(cells->shown(1));
            EXPECT_TRUE(cells->shown(14)) << "A5 and T5 stand at the first sample from the start";
        }
        // The analysis underneath is as before: the values are there, as 0 while not reached.
        IndicatorCells direct;
        IndicatorState st;
        runIndicatorPass(time, data, c.samples - 1, IndicatorSettings{}, st, &direct);
        EXPECT_TRUE(direct.shown(5));
        EXPECT_EQ(st.A2 == 0, !c.reached);
    }
}

TEST(IndicatorEngine, RoutesShowsAndLabelRefreshesByAnalyser) {
    IndicatorEngine engine([] { return IndicatorSettings{}; });
    IndicatorCells grid1;
    IndicatorCells grid2;
    std::vector<int> refreshed;
    engine.setLiveDisplay(1, &grid1);
    engine.setLiveDisplay(2, &grid2);
    engine.setLabelRefresher([&](int nom) { refreshed.push_back(nom); });
    TA t{};
    DA d{};
    d[0] = 100;
    engine.SalcTekPokaz(2, 0, t, d);
    engine.SalcTekPokaz(3, 0, t, d);  // computes, shows nothing
    EXPECT_FALSE(grid1.shown(1));
    EXPECT_TRUE(grid2.shown(1));
    EXPECT_EQ(refreshed, std::vector<int>{2});
    EXPECT_EQ(engine.state().A0, 100);

    // A recalculation of a study without samples changes nothing.
    CurveBuffers empty;
    engine.SalcBasePokaz(empty);
    EXPECT_EQ(engine.state().A0, 100);
}

TEST(IndicatorPass, RandomCurvesStayInsideTheirBuffers) {
    std::mt19937 rng(11);
    for (int trial = 0; trial < 200; ++trial) {
        std::vector<double> v(1 + rng() % 1001);
        for (auto& x : v) {
            x = static_cast<double>(rng() % 3 == 0 ? rng() % 65536 : 500 + rng() % 50);
        }
        IndicatorSettings s;
        s.startWindowMinutes = static_cast<int>(rng() % 11);
        s.a1Rule = static_cast<int>(rng() % 2);
        s.slopeRatioPercent = 1 + static_cast<int>(rng() % 99);
        const auto out = passOver(v, s, trial % 2 == 0);
        EXPECT_TRUE(out.cells.shown(1));
    }
}

}  // namespace
}  // namespace torvel
