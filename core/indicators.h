// The indicator computation: one pass over a curve finds the characteristic
// points A0..A6/T6 and derives the indices.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <span>

#include "core/indicator_settings.h"
#include "core/slot_map.h"
#include "core/study_record.h"

namespace torvel {

// Result of the last pass. Shared by every pass (analyser 1, analyser 2,
// recalculation); each pass recomputes it from its own buffers.
struct IndicatorState {
    double A0 = 0, A1 = 0, T1 = 0, IKK = 0, A2 = 0, T2 = 0, KTA = 0, A3 = 0, T3 = 0, IKD = 0;
    double A4 = 0, T4 = 0, IPS = 0, A5 = 0, T5 = 0, MA = 0, ITS = 0, A6 = 0, T6 = 0, IRLS = 0;

    // Value of slot k (1..20), in slot-map order.
    [[nodiscard]] double value(int slot) const;
};

// Receives "show slot k with value v" while a pass runs.
class IndicatorDisplay {
  public:
    virtual ~IndicatorDisplay() = default;
    virtual void showIndicator(int slot, double value) = 0;
    // Empties the cell of a value whose point the pass has not reached (see pointReached).
    virtual void hideIndicator(int slot) { (void)slot; }
};

// One value column of an indicator grid: a shown cell keeps the value it was
// shown with until it is overwritten or the column is cleared.
class IndicatorCells final : public IndicatorDisplay {
  public:
    void showIndicator(int slot, double value) override;
    void hideIndicator(int slot) override;
    void clear() { cells_ = {}; }
    [[nodiscard]] bool shown(int slot) const { return cell(slot).has_value(); }
    // Value the cell was last shown with; nothing for an empty cell.
    [[nodiscard]] const std::optional<double>& cell(int slot) const;

  private:
    std::array<std::optional<double>, kSlotCount> cells_{};
};

// The storing rule: the field of slot k gets the state's value of slot k when
// its cell has text; otherwise the field keeps its content (nothing here).
using IndicatorFields = std::array<std::optional<double>, kSlotCount>;
[[nodiscard]] IndicatorFields fieldsToStore(const IndicatorState& state, const IndicatorCells& cells);

// The largest magnitude a stored indicator may have. Beyond it a value is no
// measurement (a damaged file, a division by almost nothing) and no longer prints in full digits.
inline constexpr double kIndicatorLimit = 1e15;
// Finite and below kIndicatorLimit in magnitude: what merge, import and recalculation accept.
[[nodiscard]] inline bool indicatorValueFits(double v) {
    return v > -kIndicatorLimit && v < kIndicatorLimit;  // false for NaN and both infinities
}
// The first field (0-based) that does not fit; nothing when all do.
[[nodiscard]] inline std::optional<std::size_t> firstUnfitField(const IndicatorFields& fields) {
    for (std::size_t k = 0; k < fields.size(); ++k) {
        if (fields[k] && !indicatorValueFits(*fields[k])) {
            return k;
        }
    }
    return std::nullopt;
}
// Whether the point a slot's value rests on was reached by the pass that left `state`. Before the
// thrombin point A2 is found the pass still computes A2, T2 and KTA, and before the maximum rises above
// the amplitude MA counts from it computes MA and ITS, each as 0: the calculation needs those zeros, but
// they were never measured, so the engine's displays show them empty and a study keeps them empty.
[[nodiscard]] bool pointReached(const IndicatorState& state, int slot);

// One pass over samples 0..lastIndex. lastIndex is capped at kMaxSamples - 1; a
// negative lastIndex (no samples) leaves `state` untouched and shows nothing.
// `display` may be null (compute without showing).
void runIndicatorPass(std::span<const double> time, std::span<const double> data, int lastIndex,
                      const IndicatorSettings& settings, IndicatorState& state, IndicatorDisplay* display);

// The live and stored passes with their displays, sharing one indicator state.
class IndicatorEngine {
  public:
    using SettingsSource = std::function<IndicatorSettings()>;
    using LabelRefresher = std::function<void(int nom)>;

    explicit IndicatorEngine(SettingsSource settings);

    // Live grids for analysers 1..kLiveDisplays.
    static constexpr int kLiveDisplays = 8;

    // Display of the live grid of analyser `nom`, and of the stored-study grid.
    void setLiveDisplay(int nom, IndicatorDisplay* display);
    void setStoredDisplay(IndicatorDisplay* display);
    // Called at the end of every live pass of an analyser with a live grid.
    void setLabelRefresher(LabelRefresher refresher) { refreshLabels_ = std::move(refresher); }

    // Live pass: a Nom with a live grid shows in it and refreshes its point labels;
    // any other Nom computes without showing.
    const IndicatorState& SalcTekPokaz(int Nom, int IndexMassiv, const TA& time, const DA& data);
    // Stored pass over the recalculation buffers (counter = number of samples).
    const IndicatorState& SalcBasePokaz(const CurveBuffers& buffers);

    [[nodiscard]] const IndicatorState& state() const { return state_; }

  private:
    SettingsSource settings_;
    std::array<IndicatorDisplay*, kLiveDisplays> live_{};
    IndicatorDisplay* stored_ = nullptr;
    LabelRefresher refreshLabels_;
    IndicatorState state_;
};

}  // namespace torvel
