// The first sheet of an Office Open XML workbook (.xlsx): the zip container
// through libzip, the workbook, its relations, the shared strings and the
// sheet's cells through Qt's XML stream reader.
#pragma once

#include <cstdint>
#include <vector>

#include "reports/curve_sheet.h"

namespace torvel::reports {

[[nodiscard]] SheetCells readXlsxCells(const std::vector<std::uint8_t>& bytes);

}  // namespace torvel::reports
