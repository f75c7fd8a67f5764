#include "core/westgard.h"

#include <algorithm>
#include <cstddef>

namespace torvel::qc {

namespace {

// +1 beyond `limit` SD above the target, -1 beyond it below, 0 within.
int beyond(double z, double limit) {
    return z > limit ? 1 : z < -limit ? -1 : 0;
}

// Whether the `count` values ending at `last` of `indices` all lie beyond `limit` on `side`.
bool streak(std::span<const Observation> series, const std::vector<std::size_t>& indices, std::size_t last,
            std::size_t count, double limit, int side) {
    if (side == 0 || last + 1 < count) {
        return false;
    }
    for (std::size_t k = last + 1 - count; k <= last; ++k) {
        if (beyond(series[indices[k]].z, limit) != side) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string_view ruleName(Rule rule) {
    switch (rule) {
        case Rule::R1_2s:
            return "1-2s";
        case Rule::R1_3s:
            return "1-3s";
        case Rule::R2_2s:
            return "2-2s";
        case Rule::RR_4s:
            return "R-4s";
        case Rule::R4_1s:
            return "4-1s";
        case Rule::R10x:
            return "10x";
    }
    return {};
}

RuleSet RuleSet::all() {
    RuleSet s;
    for (const Rule r : kAllRules) {
        s.add(r);
    }
    return s;
}

RuleSet& RuleSet::add(Rule rule) {
    bits_ |= bit(rule);
    return *this;
}

Verdict worst(Verdict a, Verdict b) {
    return static_cast<int>(a) >= static_cast<int>(b) ? a : b;
}

std::vector<Finding> evaluate(std::span<const Observation> series, const RuleSet& rules) {
    std::vector<Finding> findings(series.size());
    // Positions of each value within its level's values and within the whole series.
    std::vector<std::size_t> whole(series.size());
    std::vector<std::vector<std::size_t>> byLevel;
    std::vector<std::size_t> levelSlot(series.size());
    std::vector<int> levels;
    for (std::size_t i = 0; i < series.size(); ++i) {
        whole[i] = i;
        const auto found = std::find(levels.begin(), levels.end(), series[i].level);
        const auto l = static_cast<std::size_t>(found - levels.begin());
        if (found == levels.end()) {
            levels.push_back(series[i].level);
            byLevel.emplace_back();
        }
        levelSlot[i] = byLevel[l].size();
        byLevel[l].push_back(i);
    }
    for (std::size_t i = 0; i < series.size(); ++i) {
        const Observation& o = series[i];
        const auto l =
            static_cast<std::size_t>(std::find(levels.begin(), levels.end(), o.level) - levels.begin());
        const auto& own = byLevel[l];
        const std::size_t at = levelSlot[i];
        const int side2 = beyond(o.z, 2);
        const int side1 = beyond(o.z, 1);
        const int sideMean = o.z > 0 ? 1 : o.z < 0 ? -1 : 0;
        // The other values of the same run (they stand next to each other in the series).
        bool sameRunSame2 = false;
        bool sameRunOpposite2 = false;
        for (std::size_t j = 0; j < series.size(); ++j) {
            if (j != i && series[j].run == o.run && side2 != 0) {
                const int other = beyond(series[j].z, 2);
                sameRunSame2 = sameRunSame2 || other == side2;
                sameRunOpposite2 = sameRunOpposite2 || other == -side2;
            }
        }
        auto& rulesHit = findings[i].rules;
        const auto hit = [&](Rule r, bool violated) {
            if (violated && rules.has(r)) {
                rulesHit.push_back(r);
            }
        };
        hit(Rule::R1_2s, side2 != 0);
        hit(Rule::R1_3s, beyond(o.z, 3) != 0);
        hit(Rule::R2_2s, streak(series, own, at, 2, 2, side2) || sameRunSame2);
        hit(Rule::RR_4s, sameRunOpposite2);
        hit(Rule::R4_1s, streak(series, own, at, 4, 1, side1) || streak(series, whole, i, 4, 1, side1));
        hit(Rule::R10x,
            streak(series, own, at, 10, 0, sideMean) || streak(series, whole, i, 10, 0, sideMean));
        for (const Rule r : rulesHit) {
            findings[i].verdict =
                worst(findings[i].verdict, r == Rule::R1_2s ? Verdict::Warning : Verdict::Rejected);
        }
    }
    return findings;
}

}  // namespace torvel::qc
