// The label of a characteristic point on every chart: which of A0..A6 a plotted
// point is, told by comparing it with the reference points of its chart.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "core/indicators.h"

namespace torvel::charts {

// Point p (0..6 for A0..A6) is compared with a plotted point (x, y).
struct PointReference {
    virtual ~PointReference() = default;
    // A0 compares the amplitude alone; the others both coordinates.
    [[nodiscard]] virtual bool amplitudeMatches(int p, double y) const = 0;
    [[nodiscard]] virtual bool timeMatches(int p, double x) const = 0;
};

// The text of the label: "A1=" y "\r" "T1=" x " мин" for the first reference that
// matches, in the order A1, A0, A2..A6; nothing when none does.
[[nodiscard]] std::optional<std::string> pointLabel(double x, double y, const PointReference& refs, char sep);

// Stored-study and norm points: exact equality of numbers.
struct ExactPoints final : PointReference {
    std::array<double, 7> amplitude{};
    std::array<double, 7> time{};
    [[nodiscard]] bool amplitudeMatches(int p, double y) const override;
    [[nodiscard]] bool timeMatches(int p, double x) const override;
};

// Live points: the texts of a live grid's cells (text(y) equals the amplitude
// cell, text(x) + " мин." the time cell).
struct LivePoints final : PointReference {
    LivePoints(const IndicatorCells& cells, char sep);
    [[nodiscard]] bool amplitudeMatches(int p, double y) const override;
    [[nodiscard]] bool timeMatches(int p, double x) const override;

    std::array<std::string, 7> amplitude;  // empty: the cell is empty
    std::array<std::string, 7> time;
    char sep;
};

// Slots of A0..A6 and of T1..T6 in the slot map (time of A0: none, 0).
inline constexpr std::array<int, 7> kAmplitudeSlots = {1, 2, 5, 8, 11, 14, 18};
inline constexpr std::array<int, 7> kTimeSlots = {0, 3, 6, 9, 12, 15, 19};

// The characteristic points a live grid shows, in the order A0..A6: a point for
// every amplitude cell that has a value, at its time cell's value (A0 at 0).
struct ChartPoint {
    double x;
    double y;
};
[[nodiscard]] std::array<std::optional<ChartPoint>, 7> livePoints(const IndicatorCells& cells);

}  // namespace torvel::charts
