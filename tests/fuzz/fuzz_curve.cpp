// Curve files and stored blobs, through to an indicator pass over what they hold.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "core/curve_file.h"
#include "core/indicators.h"
#include "core/study_record.h"

namespace {

void pass(const torvel::DecodedCurve& curve) {
    if (curve.samples.size() > static_cast<std::size_t>(torvel::kMaxSamples)) {
        __builtin_trap();  // readers never hand out more than the buffers hold
    }
    torvel::CurveBuffers buffers;
    torvel::fillRecalcBuffers(curve, buffers);
    if (buffers.IndexMassiv <= 0) {
        return;
    }
    torvel::IndicatorState state;
    torvel::IndicatorCells cells;
    torvel::runIndicatorPass(buffers.time, buffers.data, buffers.IndexMassiv - 1, torvel::IndicatorSettings{},
                             state, &cells);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    pass(torvel::decodeCurve({data, size}));
    const auto text = torvel::parseCurveText({reinterpret_cast<const char*>(data), size});
    if (text.error.empty()) {
        pass(text.curve);
    }
    return 0;
}
