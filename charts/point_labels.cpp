#include "charts/point_labels.h"

#include "core/indicator_texts.h"
#include "core/number_text.h"

namespace torvel::charts {

std::optional<std::string> pointLabel(double x, double y, const PointReference& refs, char sep) {
    const auto text = [&](int p) {
        const std::string n = std::to_string(p);
        return "A" + n + "=" + generalText(y, sep) + "\r" + "T" + n + "=" + generalText(x, sep) + " мин";
    };
    if (refs.amplitudeMatches(1, y) && refs.timeMatches(1, x)) {
        return text(1);
    }
    if (refs.amplitudeMatches(0, y)) {
        return text(0);
    }
    for (int p = 2; p <= 6; ++p) {
        if (refs.amplitudeMatches(p, y) && refs.timeMatches(p, x)) {
            return text(p);
        }
    }
    return std::nullopt;
}

bool ExactPoints::amplitudeMatches(int p, double y) const {
    return amplitude.at(static_cast<std::size_t>(p)) == y;
}

bool ExactPoints::timeMatches(int p, double x) const {
    return time.at(static_cast<std::size_t>(p)) == x;
}

LivePoints::LivePoints(const IndicatorCells& cells, char separator) : sep(separator) {
    for (std::size_t p = 0; p < 7; ++p) {
        if (const auto& v = cells.cell(kAmplitudeSlots[p])) {
            amplitude[p] = liveIndicatorText(kAmplitudeSlots[p], *v, sep);
        }
        if (p > 0) {
            if (const auto& t = cells.cell(kTimeSlots[p])) {
                time[p] = liveIndicatorText(kTimeSlots[p], *t, sep);
            }
        }
    }
}

bool LivePoints::amplitudeMatches(int p, double y) const {
    const auto& cell = amplitude.at(static_cast<std::size_t>(p));
    return !cell.empty() && generalText(y, sep) == cell;
}

bool LivePoints::timeMatches(int p, double x) const {
    const auto& cell = time.at(static_cast<std::size_t>(p));
    return !cell.empty() && generalText(x, sep) + " мин." == cell;
}

std::array<std::optional<ChartPoint>, 7> livePoints(const IndicatorCells& cells) {
    std::array<std::optional<ChartPoint>, 7> points;
    for (std::size_t p = 0; p < 7; ++p) {
        if (const auto& a = cells.cell(kAmplitudeSlots[p])) {
            const auto& t = p == 0 ? std::optional<double>{} : cells.cell(kTimeSlots[p]);
            points[p] = ChartPoint{t.value_or(0.0), *a};
        }
    }
    return points;
}

}  // namespace torvel::charts
