// Cost of the messages to the laboratory system: one study's results message with all twenty
// indicators, from the stored values to the framed bytes.
#include <benchmark/benchmark.h>

#include "core/names_table.h"
#include "core/norm_rules.h"
#include "lis/hl7.h"
#include "lis/mllp.h"
#include "lis/study_results.h"

namespace {

using namespace torvel;
using namespace torvel::lis;

LisStudy twentyResults() {
    IndicatorFields values{};
    NormIntervals norms;
    for (std::size_t k = 0; k < values.size(); ++k) {
        values[k] = 1.5 + static_cast<double>(k) * 3.25;
        norms.min[k] = static_cast<double>(k);
        norms.max[k] = static_cast<double>(k) * 3 + 2;
    }
    LisStudy s;
    s.studyId = 123456;
    s.version = 2;
    s.messageId = "TORVEL-123456-2";
    s.patient = {"2024/00123", "Иванова", "Мария", "Петровна", Date{1961, 4, 12}, Sex::Female};
    s.start = {{2024, 5, 6}, 7, 8, 9};
    s.period = "до операции";
    s.durationMinutes = 90;
    s.results = makeResults(values, NamesTable{}, &norms);
    return s;
}

void BM_EncodeOru20(benchmark::State& state) {
    const auto study = twentyResults();
    const Parties parties{"Torvel", "Лаборатория", "LIS", "Больница"};
    const DateTime now{{2024, 5, 6}, 8, 40, 0};
    for (auto _ : state) {
        benchmark::DoNotOptimize(mllpFrame(encodeOru(study, parties, now)));
    }
}
BENCHMARK(BM_EncodeOru20);

// The results themselves, from the stored values (done once per study before encoding).
void BM_MakeResults20(benchmark::State& state) {
    IndicatorFields values{};
    for (std::size_t k = 0; k < values.size(); ++k) {
        values[k] = static_cast<double>(k);
    }
    const NamesTable names;
    const NormIntervals norms;
    for (auto _ : state) {
        benchmark::DoNotOptimize(makeResults(values, names, &norms));
    }
}
BENCHMARK(BM_MakeResults20);

}  // namespace

BENCHMARK_MAIN();
