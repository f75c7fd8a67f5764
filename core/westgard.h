// The Westgard rules over a lot's control values of one indicator, in time order. A value is
// judged by its distance from the lot's target in SDs (z); the limits are exceeded, not reached
// (2.0 SD is inside 2 SD). Each rule is looked at on its own, whether 1-2s fired or not.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace torvel::qc {

enum class Rule : std::uint8_t { R1_2s, R1_3s, R2_2s, RR_4s, R4_1s, R10x };
inline constexpr Rule kAllRules[] = {Rule::R1_2s, Rule::R1_3s, Rule::R2_2s,
                                     Rule::RR_4s, Rule::R4_1s, Rule::R10x};

// "1-2s", "1-3s", "2-2s", "R-4s", "4-1s", "10x".
[[nodiscard]] std::string_view ruleName(Rule rule);

// The rules a lot is judged by.
class RuleSet {
  public:
    RuleSet() = default;  // none
    [[nodiscard]] static RuleSet all();
    RuleSet& add(Rule rule);
    [[nodiscard]] bool has(Rule rule) const { return (bits_ & bit(rule)) != 0; }

  private:
    static unsigned bit(Rule rule) { return 1u << static_cast<unsigned>(rule); }
    unsigned bits_ = 0;
};

enum class Verdict { Accepted, Warning, Rejected };

// One control value: the control run it belongs to (the levels measured together share one), its
// level within the lot's levels, and its distance from the level's target in SDs.
struct Observation {
    int run = 0;
    int level = 0;
    double z = 0;
};

struct Finding {
    std::vector<Rule> rules;  // in the order of kAllRules
    Verdict verdict = Verdict::Accepted;
};

// The rules each value violates, as the value that completes the pattern:
// - 1-2s: beyond 2 SD (a warning); 1-3s: beyond 3 SD;
// - 2-2s: beyond 2 SD on the same side as the previous value of its level, or as another value of
//   its run (two levels together);
// - R-4s: beyond 2 SD on one side while another value of its run is beyond 2 SD on the other;
// - 4-1s: beyond 1 SD on the same side as the three values before it, of its level or of the whole
//   series (the levels together, in time order);
// - 10x: on the same side of the target as the nine values before it, likewise.
// Every rule but 1-2s rejects. `series` is in time order, the values of one run next to each other.
[[nodiscard]] std::vector<Finding> evaluate(std::span<const Observation> series, const RuleSet& rules);

// The verdict of a control run: the worst of its values'.
[[nodiscard]] Verdict worst(Verdict a, Verdict b);

}  // namespace torvel::qc
