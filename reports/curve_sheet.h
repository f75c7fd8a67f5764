// The curve worksheet: "X" and "Y" in A1 and B1, then one point a row (minutes
// in column A, amplitude in column B). The program writes it as a minimal
// stream of Excel binary records; it reads that back, and also real spreadsheet
// files: Excel 97-2003 (.xls, through FreeXL) and Office Open XML (.xlsx).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace torvel::reports {

struct CurvePoint {
    double x = 0;  // minutes
    double y = 0;  // amplitude
};

// The minimal worksheet of a curve: BOF, DIMENSIONS, LABEL "X" and "Y", one
// NUMBER a value, EOF, all little-endian.
[[nodiscard]] std::vector<std::uint8_t> curveSheetBytes(const std::vector<CurvePoint>& points);
// Writes it through a temporary file renamed into place; false with `error` (in Russian) when it failed.
bool writeCurveSheet(const std::filesystem::path& file, const std::vector<CurvePoint>& points,
                     std::string* error);

// One cell as a spreadsheet holds it.
struct SheetCell {
    enum class Kind { Empty, Number, Text } kind = Kind::Empty;
    double number = 0;
    std::string text;  // UTF-8
};

// The first sheet's cells, row by row from row 1 (cell A1 is rows[0][0]).
struct SheetCells {
    std::vector<std::vector<SheetCell>> rows;
    std::string error;  // why the file could not be read (in Russian); empty when it was
};

// The largest file and the most points a curve worksheet may have.
inline constexpr std::uintmax_t kMaxSheetBytes = 32u << 20;
inline constexpr std::size_t kMaxSheetPoints = 1001;
// More rows than any curve may have: a reader stops there (the check says why).
inline constexpr std::size_t kSheetRowLimit = kMaxSheetPoints + 2;

[[nodiscard]] SheetCells readSheetCells(const std::filesystem::path& file);
// The same for a file's bytes: the program's own stream and .xlsx (real .xls needs a file).
[[nodiscard]] SheetCells readSheetBytes(const std::vector<std::uint8_t>& bytes);

struct CurveRead {
    std::vector<CurvePoint> points;  // as the cells hold them
    std::string error;               // why the file is no curve worksheet (in Russian)
};

// The points of a curve worksheet: the "X"/"Y" header, then numbers in both
// columns of every row up to the last that has any cell, at most 1001 of them.
[[nodiscard]] CurveRead curveFromCells(const SheetCells& cells);
[[nodiscard]] CurveRead readCurveSheet(const std::filesystem::path& file);

}  // namespace torvel::reports
