// A file offered to the import: the program's own worksheet stream or an .xlsx package.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "reports/curve_sheet.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    const auto read = torvel::reports::curveFromCells(torvel::reports::readSheetBytes(bytes));
    if (read.points.size() > torvel::reports::kMaxSheetPoints ||
        (read.error.empty() == read.points.empty())) {
        __builtin_trap();  // a curve is either refused with a reason or has 1..1001 points
    }
    return 0;
}
