// Cost of the indicator computation: one stored pass, and a whole live study.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "core/curve_file.h"
#include "core/indicators.h"

namespace {

using namespace torvel;

// A 90-minute study: the worked curve extended by its slow fall to 901 samples.
DecodedCurve studyCurve() {
    auto read = readCurveFile(TORVEL_EXAMPLES "/worked-curve.txt");
    if (!read.error.empty()) {
        std::abort();
    }
    auto& s = read.curve.samples;
    while (s.size() < 901) {
        s.push_back(static_cast<std::uint16_t>(s.back() - (s.size() % 3 == 0 ? 1 : 0)));
    }
    return read.curve;
}

void BM_StoredPass901(benchmark::State& state) {
    CurveBuffers buffers;
    fillRecalcBuffers(studyCurve(), buffers);
    IndicatorEngine engine([] { return IndicatorSettings{}; });
    IndicatorCells cells;
    engine.setStoredDisplay(&cells);
    for (auto _ : state) {
        benchmark::DoNotOptimize(engine.SalcBasePokaz(buffers));
    }
}
BENCHMARK(BM_StoredPass901);

// 901 live passes over the growing curve, as the acquisition runs them.
void BM_LiveStudy90Minutes(benchmark::State& state) {
    const auto curve = studyCurve();
    IndicatorEngine engine([] { return IndicatorSettings{}; });
    IndicatorCells cells;
    engine.setLiveDisplay(1, &cells);
    for (auto _ : state) {
        TA time{};
        DA data{};
        cells.clear();
        for (int i = 0; i < 901; ++i) {
            time[i] = liveSampleTime(i);
            data[i] = curve.samples[static_cast<std::size_t>(i)];
            benchmark::DoNotOptimize(engine.SalcTekPokaz(1, i, time, data));
        }
    }
}
BENCHMARK(BM_LiveStudy90Minutes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
