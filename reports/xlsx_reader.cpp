#include "reports/xlsx_reader.h"

#include <zip.h>

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>

#include <memory>
#include <optional>
#include <string>

namespace torvel::reports {

namespace {

// A part of the package may not unpack to more than this.
constexpr zip_uint64_t kMaxPartBytes = 64u << 20;
// Columns beyond what a curve can use are not kept (rows: kSheetRowLimit).
constexpr std::size_t kColumnLimit = 16;

struct ZipCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};

class Package {
  public:
    explicit Package(const std::vector<std::uint8_t>& bytes) {
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
        if (source != nullptr) {
            zip_.reset(zip_open_from_source(source, ZIP_RDONLY, &error));
            if (!zip_) {
                zip_source_free(source);
            }
        }
        zip_error_fini(&error);
    }
    [[nodiscard]] bool ok() const { return zip_ != nullptr; }

    // A part's bytes; nothing when it is missing, too large (then `tooLarge` is set) or broken.
    [[nodiscard]] std::optional<QByteArray> part(const QString& name, bool* tooLarge = nullptr) const {
        zip_stat_t st;
        zip_stat_init(&st);
        const QByteArray path = name.toUtf8();
        if (zip_stat(zip_.get(), path.constData(), 0, &st) != 0 || (st.valid & ZIP_STAT_SIZE) == 0) {
            return std::nullopt;
        }
        if (st.size > kMaxPartBytes) {
            if (tooLarge != nullptr) {
                *tooLarge = true;
            }
            return std::nullopt;
        }
        std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> file(zip_fopen(zip_.get(), path.constData(), 0),
                                                               zip_fclose);
        if (!file) {
            return std::nullopt;
        }
        QByteArray data(static_cast<qsizetype>(st.size), Qt::Uninitialized);
        const zip_int64_t n = zip_fread(file.get(), data.data(), st.size);
        if (n < 0 || static_cast<zip_uint64_t>(n) != st.size) {
            return std::nullopt;
        }
        return data;
    }

  private:
    std::unique_ptr<zip_t, ZipCloser> zip_;
};

// The path of the first sheet: workbook → its relation → the part it targets.
QString firstSheetPath(const Package& package) {
    const auto workbook = package.part(QStringLiteral("xl/workbook.xml"));
    const auto relations = package.part(QStringLiteral("xl/_rels/workbook.xml.rels"));
    if (!workbook || !relations) {
        return QStringLiteral("xl/worksheets/sheet1.xml");
    }
    QString id;
    for (QXmlStreamReader xml(*workbook); !xml.atEnd() && id.isEmpty();) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("sheet")) {
            for (const auto& a : xml.attributes()) {
                if (a.name() == QLatin1String("id")) {
                    id = a.value().toString();
                }
            }
        }
    }
    for (QXmlStreamReader xml(*relations); !xml.atEnd();) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("Relationship") &&
            xml.attributes().value(QLatin1String("Id")) == id) {
            QString target = xml.attributes().value(QLatin1String("Target")).toString();
            return target.startsWith(QLatin1Char('/')) ? target.mid(1) : QStringLiteral("xl/") + target;
        }
    }
    return QStringLiteral("xl/worksheets/sheet1.xml");
}

// Text of the current element and its children (a shared string may be split into runs).
QString allText(QXmlStreamReader& xml, QLatin1String end) {
    QString text;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement && xml.name() == QLatin1String("t")) {
            text += xml.readElementText(QXmlStreamReader::IncludeChildElements);
        } else if (token == QXmlStreamReader::EndElement && xml.name() == end) {
            break;
        }
    }
    return text;
}

std::vector<QString> sharedStrings(const Package& package) {
    std::vector<QString> strings;
    const auto part = package.part(QStringLiteral("xl/sharedStrings.xml"));
    if (!part) {
        return strings;
    }
    for (QXmlStreamReader xml(*part); !xml.atEnd();) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("si")) {
            strings.push_back(allText(xml, QLatin1String("si")));
        }
    }
    return strings;
}

// "B12" → row 11, column 1; nothing for anything else.
std::optional<std::pair<std::size_t, std::size_t>> cellAddress(QStringView ref) {
    std::size_t column = 0;
    qsizetype i = 0;
    for (; i < ref.size() && ref[i].isLetter(); ++i) {
        column = column * 26 + static_cast<std::size_t>(ref[i].toUpper().unicode() - 'A' + 1);
        if (column > 100000) {
            return std::nullopt;
        }
    }
    bool ok = false;
    const qlonglong row = ref.mid(i).toLongLong(&ok);
    if (i == 0 || !ok || row < 1 || column < 1) {
        return std::nullopt;
    }
    return std::pair{static_cast<std::size_t>(row - 1), column - 1};
}

}  // namespace

SheetCells readXlsxCells(const std::vector<std::uint8_t>& bytes) {
    SheetCells cells;
    const Package package(bytes);
    if (!package.ok()) {
        cells.error = "Файл .xlsx повреждён: не читается его архив";
        return cells;
    }
    bool tooLarge = false;
    const auto sheet = package.part(firstSheetPath(package), &tooLarge);
    if (!sheet) {
        cells.error = tooLarge ? "Лист файла .xlsx слишком велик: больше " +
                                     std::to_string(kMaxPartBytes >> 20) + " МБ в распакованном виде"
                               : "В файле .xlsx нет листа";
        return cells;
    }
    std::size_t unaddressed = 0;  // cells with a value but no "r" reference
    const auto strings = sharedStrings(package);
    QXmlStreamReader xml(*sheet);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("c")) {
            continue;
        }
        const auto attributes = xml.attributes();
        const auto address = cellAddress(attributes.value(QLatin1String("r")));
        const QString type = attributes.value(QLatin1String("t")).toString();
        QString value;
        bool inlineText = false;
        while (!xml.atEnd()) {
            const auto token = xml.readNext();
            if (token == QXmlStreamReader::StartElement && xml.name() == QLatin1String("v")) {
                value = xml.readElementText();
            } else if (token == QXmlStreamReader::StartElement && xml.name() == QLatin1String("is")) {
                value = allText(xml, QLatin1String("is"));
                inlineText = true;
            } else if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("c")) {
                break;
            }
        }
        if (!address) {
            unaddressed += value.isEmpty() ? 0 : 1;
            continue;
        }
        if (address->first >= kSheetRowLimit || address->second >= kColumnLimit) {
            continue;
        }
        SheetCell cell;
        if (type == QLatin1String("s")) {
            bool ok = false;
            const auto index = value.toULongLong(&ok);
            cell.kind = SheetCell::Kind::Text;
            cell.text = ok && index < strings.size() ? strings[index].toStdString() : std::string();
        } else if (inlineText || type == QLatin1String("str") || type == QLatin1String("inlineStr") ||
                   type == QLatin1String("e") || type == QLatin1String("b")) {
            cell.kind = SheetCell::Kind::Text;
            cell.text = value.toStdString();
        } else if (!value.isEmpty()) {
            bool ok = false;
            cell.number = value.toDouble(&ok);
            cell.kind = ok ? SheetCell::Kind::Number : SheetCell::Kind::Text;
            if (!ok) {
                cell.text = value.toStdString();
            }
        }
        if (cell.kind == SheetCell::Kind::Empty) {
            continue;
        }
        auto& rows = cells.rows;
        if (rows.size() <= address->first) {
            rows.resize(address->first + 1);
        }
        auto& row = rows[address->first];
        if (row.size() <= address->second) {
            row.resize(address->second + 1);
        }
        row[address->second] = std::move(cell);
    }
    if (xml.hasError()) {
        cells.rows.clear();
        cells.error = "Файл .xlsx повреждён: лист не читается";
    } else if (cells.rows.empty() && unaddressed > 0) {
        cells.error = "В листе файла .xlsx у ячеек нет адресов (атрибута r): ячейки не прочитаны";
    }
    return cells;
}

}  // namespace torvel::reports
