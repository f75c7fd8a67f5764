#include "charts/label_layout.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace torvel::charts {

namespace {

// A label's nearest edge stands this far from its point (the dot's radius and a little air).
constexpr double kNear = 6;
// Half the side of the square a dot covers: no label hides a point.
constexpr double kDot = 4;
// Labels keep this much air between them.
constexpr double kGap = 2;
// How far a label may stand off its point, in steps of half its height.
constexpr int kRings = 16;
// Two points this close (in pixels) are one place.
constexpr double kSamePlace = 2;

struct Direction {
    int dx;
    int dy;
};
// Above first (where a label is looked for), then below, beside, and on the diagonals.
constexpr std::array<Direction, 8> kDirections = {
    {{0, -1}, {0, 1}, {1, 0}, {-1, 0}, {1, -1}, {-1, -1}, {1, 1}, {-1, 1}}};

LabelRect candidate(const LabelWanted& w, Direction d, double distance) {
    LabelRect r{0, 0, w.width, w.height};
    // On a diagonal the label's corner is as far from the point as an edge is elsewhere.
    const double along = d.dx != 0 && d.dy != 0 ? distance * std::sqrt(0.5) : distance;
    if (d.dx == 0) {
        r.left = w.x - w.width / 2;
    } else {
        r.left = d.dx > 0 ? w.x + along : w.x - along - w.width;
    }
    if (d.dy == 0) {
        r.top = w.y - w.height / 2;
    } else {
        r.top = d.dy > 0 ? w.y + along : w.y - along - w.height;
    }
    return r;
}

LabelRect grown(const LabelRect& r, double by) {
    return {r.left - by, r.top - by, r.width + 2 * by, r.height + 2 * by};
}

bool samePlace(const LabelWanted& a, const LabelWanted& b) {
    return std::abs(a.x - b.x) <= kSamePlace && std::abs(a.y - b.y) <= kSamePlace;
}

}  // namespace

bool LabelRect::intersects(const LabelRect& other) const {
    return left < other.right() && other.left < right() && top < other.bottom() && other.top < bottom();
}

bool LabelRect::contains(const LabelRect& other) const {
    return other.left >= left && other.right() <= right() && other.top >= top && other.bottom() <= bottom();
}

std::vector<LabelPlaced> placeLabels(const std::vector<LabelWanted>& wanted, const LabelRect& area) {
    std::vector<LabelPlaced> placed(wanted.size());
    std::vector<LabelRect> dots;
    dots.reserve(wanted.size());
    for (const auto& w : wanted) {
        dots.push_back({w.x - kDot, w.y - kDot, 2 * kDot, 2 * kDot});
    }
    std::vector<LabelRect> taken;
    const auto free = [&](const LabelRect& r) {
        if (!area.contains(r)) {
            return false;
        }
        const LabelRect air = grown(r, kGap);
        return std::none_of(taken.begin(), taken.end(),
                            [&](const LabelRect& t) { return t.intersects(air); }) &&
               std::none_of(dots.begin(), dots.end(), [&](const LabelRect& d) { return d.intersects(r); });
    };
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        const LabelWanted& w = wanted[i];
        if (w.text.empty()) {
            continue;
        }
        bool named = false;
        for (std::size_t k = 0; k < i && !named; ++k) {
            named = placed[k].shown && wanted[k].text == w.text && samePlace(wanted[k], w);
        }
        if (named) {
            continue;
        }
        const double step = std::max(kNear, w.height / 2);
        for (int ring = 0; ring <= kRings && !placed[i].shown; ++ring) {
            for (const Direction d : kDirections) {
                const LabelRect r = candidate(w, d, kNear + ring * step);
                if (free(r)) {
                    auto& p = placed[i];
                    p.shown = true;
                    p.rect = r;
                    p.leader = ring > 0;
                    p.leaderX = std::clamp(w.x, r.left, r.right());
                    p.leaderY = std::clamp(w.y, r.top, r.bottom());
                    taken.push_back(r);
                    break;
                }
            }
        }
    }
    return placed;
}

}  // namespace torvel::charts
