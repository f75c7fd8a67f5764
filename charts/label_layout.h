// Where the labels of characteristic points stand so that none covers another:
// next to its point when there is room, farther off with a line back to the
// point when there is not, and not at all when a label of the same text already
// names the same place or no room is left (the chart shows it on hover then).
// Plain geometry in pixels, so the window, the saved picture and the printed
// chart place their labels by one rule.
#pragma once

#include <string>
#include <vector>

namespace torvel::charts {

struct LabelRect {
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;

    [[nodiscard]] double right() const { return left + width; }
    [[nodiscard]] double bottom() const { return top + height; }
    // Rectangles that only touch do not intersect.
    [[nodiscard]] bool intersects(const LabelRect& other) const;
    [[nodiscard]] bool contains(const LabelRect& other) const;
};

struct LabelWanted {
    double x = 0;  // the point
    double y = 0;
    double width = 0;  // the label's size
    double height = 0;
    std::string text;
};

struct LabelPlaced {
    bool shown = false;
    LabelRect rect;
    bool leader = false;  // stands off its point: a line joins them
    double leaderX = 0;   // where the line meets the label
    double leaderY = 0;
};

// The labels in order of importance (earlier ones get the nearer places), kept inside `area`.
[[nodiscard]] std::vector<LabelPlaced> placeLabels(const std::vector<LabelWanted>& wanted,
                                                   const LabelRect& area);

}  // namespace torvel::charts
