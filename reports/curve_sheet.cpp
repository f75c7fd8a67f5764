#include "reports/curve_sheet.h"

#include <freexl.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/safe_file.h"
#include "reports/xlsx_reader.h"

namespace torvel::reports {

namespace {

constexpr std::uint16_t kBof = 0x0809, kDimensions = 0x0200, kLabel = 0x0004, kNumber = 0x0003, kEof = 0x000A;

void put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

void record(std::vector<std::uint8_t>& out, std::uint16_t type, std::size_t length) {
    put16(out, type);
    put16(out, static_cast<std::uint32_t>(length));
}

void cellHead(std::vector<std::uint8_t>& out, std::size_t row, int column) {
    put16(out, static_cast<std::uint32_t>(row));
    put16(out, static_cast<std::uint32_t>(column));
    out.insert(out.end(), 3, 0);  // attributes
}

void number(std::vector<std::uint8_t>& out, std::size_t row, int column, double value) {
    record(out, kNumber, 15);
    cellHead(out, row, column);
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 8; ++i) {
        out.push_back(static_cast<std::uint8_t>((bits >> (8 * i)) & 0xFF));
    }
}

void label(std::vector<std::uint8_t>& out, int column, const char* text) {
    const std::size_t n = std::strlen(text);
    record(out, kLabel, 8 + n);
    cellHead(out, 0, column);
    out.push_back(static_cast<std::uint8_t>(n));
    out.insert(out.end(), text, text + n);
}

std::uint16_t get16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

SheetCell& cellAt(SheetCells& cells, std::size_t row, std::size_t column) {
    if (cells.rows.size() <= row) {
        cells.rows.resize(row + 1);
    }
    auto& r = cells.rows[row];
    if (r.size() <= column) {
        r.resize(column + 1);
    }
    return r[column];
}

// The program's own minimal stream (and anything else of plain BIFF cell records).
SheetCells readMinimalBiff(const std::vector<std::uint8_t>& b) {
    SheetCells cells;
    std::size_t at = 0;
    bool ended = false;
    while (at + 4 <= b.size()) {
        const std::uint16_t type = get16(b, at);
        const std::uint16_t length = get16(b, at + 2);
        const std::size_t data = at + 4;
        if (data + length > b.size()) {
            cells.error = "Файл обрывается посреди записи";
            return cells;
        }
        if (type == kEof) {
            ended = true;
            break;
        }
        if ((type == kNumber || type == kLabel) && length >= 7) {
            const std::size_t row = get16(b, data);
            const std::size_t column = get16(b, data + 2);
            if (row < kSheetRowLimit && column < 16) {
                SheetCell& c = cellAt(cells, row, column);
                if (type == kNumber && length >= 15) {
                    std::uint64_t bits = 0;
                    for (int i = 0; i < 8; ++i) {
                        bits |= static_cast<std::uint64_t>(b[data + 7 + static_cast<std::size_t>(i)])
                                << (8 * i);
                    }
                    c.kind = SheetCell::Kind::Number;
                    std::memcpy(&c.number, &bits, sizeof bits);
                } else if (type == kLabel && length >= 8) {
                    const std::size_t n = std::min<std::size_t>(b[data + 7], length - 8u);
                    c.kind = SheetCell::Kind::Text;
                    c.text.assign(reinterpret_cast<const char*>(b.data() + data + 8), n);
                }
            }
        }
        at = data + length;
    }
    if (!ended) {
        cells.error = "Файл обрывается: нет записи конца листа";
    }
    return cells;
}

// Excel 97-2003: an OLE2 compound file whose workbook FreeXL reads.
SheetCells readBiff8(const std::filesystem::path& file) {
    SheetCells cells;
    const void* handle = nullptr;
    if (freexl_open(file.c_str(), &handle) != FREEXL_OK) {
        if (handle != nullptr) {
            freexl_close(handle);
        }
        cells.error = "Файл Excel повреждён или не читается";
        return cells;
    }
    // FreeXL reports success but gives no workbook when a cell lies outside the
    // sheet's declared size (its DIMENSION record): the sheet is damaged, not missing.
    if (handle == nullptr) {
        cells.error = "Лист файла Excel повреждён: ячейки выходят за размеры, записанные в самом листе";
        return cells;
    }
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_select_active_worksheet(handle, 0) != FREEXL_OK ||
        freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK) {
        freexl_close(handle);
        cells.error = "В файле Excel нет листа";
        return cells;
    }
    for (unsigned int r = 0; r < std::min<unsigned int>(rows, kSheetRowLimit); ++r) {
        for (unsigned short c = 0; c < std::min<unsigned short>(columns, 16); ++c) {
            FreeXL_CellValue v{};
            if (freexl_get_cell_value(handle, r, c, &v) != FREEXL_OK) {
                continue;
            }
            SheetCell cell;
            switch (v.type) {
                case FREEXL_CELL_INT:
                    cell.kind = SheetCell::Kind::Number;
                    cell.number = v.value.int_value;
                    break;
                case FREEXL_CELL_DOUBLE:
                    cell.kind = SheetCell::Kind::Number;
                    cell.number = v.value.double_value;
                    break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME:
                case FREEXL_CELL_TIME:
                    cell.kind = SheetCell::Kind::Text;
                    cell.text = v.value.text_value != nullptr ? v.value.text_value : "";
                    break;
                default:
                    continue;
            }
            cellAt(cells, r, c) = std::move(cell);
        }
    }
    freexl_close(handle);
    return cells;
}

bool startsWith(const std::vector<std::uint8_t>& b, std::initializer_list<std::uint8_t> magic) {
    return b.size() >= magic.size() && std::equal(magic.begin(), magic.end(), b.begin());
}

constexpr std::initializer_list<std::uint8_t> kOle = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr std::initializer_list<std::uint8_t> kZip = {'P', 'K', 0x03, 0x04};
constexpr std::initializer_list<std::uint8_t> kBiffStart = {0x09, 0x08};

const char* kNotASheet = "Файл не является таблицей Excel (.xls или .xlsx)";

std::string columnName(std::size_t column) {
    return std::string(1, static_cast<char>('A' + column));
}

}  // namespace

std::vector<std::uint8_t> curveSheetBytes(const std::vector<CurvePoint>& points) {
    std::vector<std::uint8_t> out;
    record(out, kBof, 8);
    put16(out, 0);       // version
    put16(out, 0x0010);  // a worksheet
    put16(out, 0);
    put16(out, 0);
    record(out, kDimensions, 10);
    put16(out, 0);
    put16(out, static_cast<std::uint32_t>(points.size() + 1));
    put16(out, 0);
    put16(out, 2);
    put16(out, 0);
    label(out, 0, "X");
    label(out, 1, "Y");
    for (std::size_t i = 0; i < points.size(); ++i) {
        number(out, i + 1, 0, points[i].x);
        number(out, i + 1, 1, points[i].y);
    }
    record(out, kEof, 0);
    return out;
}

bool writeCurveSheet(const std::filesystem::path& file, const std::vector<CurvePoint>& points,
                     std::string* error) {
    const auto bytes = curveSheetBytes(points);
    const std::string problem = writeFileAtomically(
        file, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (!problem.empty() && error != nullptr) {
        *error = problem;
    }
    return problem.empty();
}

SheetCells readSheetBytes(const std::vector<std::uint8_t>& bytes) {
    if (startsWith(bytes, kZip)) {
        return readXlsxCells(bytes);
    }
    if (startsWith(bytes, kBiffStart)) {
        return readMinimalBiff(bytes);
    }
    SheetCells cells;
    cells.error = kNotASheet;
    return cells;
}

SheetCells readSheetCells(const std::filesystem::path& file) {
    const auto read = readFileLimited(file, kMaxSheetBytes);
    if (!read.ok()) {
        SheetCells cells;
        cells.error = read.error;
        return cells;
    }
    const std::vector<std::uint8_t> bytes(read.bytes.begin(), read.bytes.end());
    return startsWith(bytes, kOle) ? readBiff8(file) : readSheetBytes(bytes);
}

CurveRead curveFromCells(const SheetCells& cells) {
    CurveRead out;
    if (!cells.error.empty()) {
        out.error = cells.error;
        return out;
    }
    const auto text = [&](std::size_t row, std::size_t column) -> std::string {
        if (row >= cells.rows.size() || column >= cells.rows[row].size()) {
            return {};
        }
        const auto& c = cells.rows[row][column];
        return c.kind == SheetCell::Kind::Text ? c.text : std::string();
    };
    if (cells.rows.empty()) {
        out.error = "Лист пуст: в нём нет графика";
        return out;
    }
    if (text(0, 0) != "X" || text(0, 1) != "Y") {
        out.error = "В ячейках A1 и B1 нет заголовков \"X\" и \"Y\": это не файл графика";
        return out;
    }
    // The last row that holds anything in the first two columns ends the curve.
    std::size_t last = 0;
    for (std::size_t r = 1; r < cells.rows.size(); ++r) {
        for (std::size_t c = 0; c < std::min<std::size_t>(2, cells.rows[r].size()); ++c) {
            if (cells.rows[r][c].kind != SheetCell::Kind::Empty) {
                last = r;
            }
        }
    }
    if (last == 0) {
        out.error = "В файле нет ни одной точки графика";
        return out;
    }
    if (last > kMaxSheetPoints) {
        out.error = "В файле больше " + std::to_string(kMaxSheetPoints) + " точек графика";
        return out;
    }
    for (std::size_t r = 1; r <= last; ++r) {
        CurvePoint p;
        for (std::size_t c = 0; c < 2; ++c) {
            const SheetCell* cell = c < cells.rows[r].size() ? &cells.rows[r][c] : nullptr;
            if (r == 1 && c == 0) {
                // A2 is never read: the first point's time is 0 whatever the cell holds.
                p.x = cell != nullptr && cell->kind == SheetCell::Kind::Number ? cell->number : 0;
                continue;
            }
            if (cell == nullptr || cell->kind != SheetCell::Kind::Number || !std::isfinite(cell->number)) {
                out.error = "В ячейке " + columnName(c) + std::to_string(r + 1) + " нет числа";
                out.points.clear();
                return out;
            }
            (c == 0 ? p.x : p.y) = cell->number;
        }
        out.points.push_back(p);
    }
    return out;
}

CurveRead readCurveSheet(const std::filesystem::path& file) {
    return curveFromCells(readSheetCells(file));
}

}  // namespace torvel::reports
