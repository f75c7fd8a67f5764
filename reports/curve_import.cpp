#include "reports/curve_import.h"

#include <cmath>

#include "core/number_text.h"

namespace torvel::reports {

namespace {
constexpr double kSampleStepMinutes = 0.1;
// Far above the rounding of sums of 0.1 a spreadsheet makes, far below any other step.
constexpr double kStepTolerance = 1e-4;
}  // namespace

ImportedCurve importCurve(std::vector<CurvePoint> points, IndicatorEngine& engine, IndicatorCells& cells,
                          const std::function<void(std::size_t)>& afterPoint) {
    ImportedCurve out;
    if (points.size() > static_cast<std::size_t>(kMaxSamples)) {
        out.error = "В графике больше " + std::to_string(kMaxSamples) + " точек";
        return out;
    }
    for (std::size_t i = 0; i < points.size(); ++i) {
        // A curve holds whole amplitudes of 0..65535: anything else would be stored as another number.
        const double y = std::round(points[i].y);
        if (!(y >= 0 && y <= 65535)) {
            out.error = "Амплитуда в строке " + std::to_string(i + 2) + " вне пределов 0–65535";
            return out;
        }
        if (!indicatorValueFits(points[i].x)) {
            out.error = "Время в строке " + std::to_string(i + 2) + " вне допустимых пределов";
            return out;
        }
    }
    // The study keeps only the amplitudes, one every 0.1 minute: points spaced otherwise (a
    // sheet in seconds) would be stored on another time scale. A2 is never read, so the
    // spacing is judged from row 3 on.
    for (std::size_t i = 2; i < points.size(); ++i) {
        const double step = points[i].x - points[i - 1].x;
        if (!(std::fabs(step - kSampleStepMinutes) <= kStepTolerance)) {
            out.error = "Шаг по X между строками " + std::to_string(i + 1) + " и " + std::to_string(i + 2) +
                        " равен " + formatValue(step, 4, kDecimalSeparator) +
                        ", а должен быть 0,1 мин: в столбце A должно быть время в минутах с шагом 0,1";
            return out;
        }
    }
    if (!points.empty()) {
        points.front().x = 0;
    }
    TA time{};
    DA data{};
    engine.setLiveDisplay(1, &cells);
    cells.clear();
    for (std::size_t i = 0; i < points.size(); ++i) {
        time[i] = points[i].x;
        data[i] = points[i].y;
        (void)engine.SalcTekPokaz(1, static_cast<int>(i), time, data);
        if (afterPoint) {
            afterPoint(i);
        }
        appendSample(out.blob, std::llround(points[i].y));
    }
    const IndicatorFields fields = fieldsToStore(engine.state(), cells);
    if (const auto bad = firstUnfitField(fields)) {
        const int slot = static_cast<int>(*bad) + 1;
        out = ImportedCurve{};
        out.error = "Показатель " + std::string(slotInfo(slot).designation) +
                    " вне допустимых пределов: " + generalText(*fields[*bad], ',');
        return out;
    }
    out.fields = fields;
    out.points = std::move(points);
    return out;
}

}  // namespace torvel::reports
