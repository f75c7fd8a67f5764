// Building curves for tests.
#pragma once

#include <initializer_list>
#include <vector>

#include "core/indicators.h"

namespace torvel::testing {

// A curve given piece by piece: each segment appends `count` samples that
// start at `from` and change by `step` per sample.
struct Segment {
    int count;
    double from;
    double step;
};

inline std::vector<double> curveOf(std::initializer_list<Segment> segments) {
    std::vector<double> v;
    for (const auto& s : segments) {
        for (int i = 0; i < s.count; ++i) {
            v.push_back(s.from + s.step * i);
        }
    }
    return v;
}

struct PassOutcome {
    IndicatorState state;
    IndicatorCells cells;
    IndicatorFields fields;
};

// One stored pass (times i / 10) or live pass (acquisition times) over the whole curve.
inline PassOutcome passOver(const std::vector<double>& values, const IndicatorSettings& settings = {},
                            bool live = false) {
    TA time{};
    DA data{};
    const int n = static_cast<int>(values.size());
    for (int i = 0; i < n && i < kMaxSamples; ++i) {
        time[i] = live ? liveSampleTime(i) : storedSampleTime(i);
        data[i] = values[static_cast<std::size_t>(i)];
    }
    PassOutcome out;
    runIndicatorPass(time, data, n - 1, settings, out.state, &out.cells);
    out.fields = fieldsToStore(out.state, out.cells);
    return out;
}

}  // namespace torvel::testing
