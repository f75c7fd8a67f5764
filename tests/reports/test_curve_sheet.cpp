// The curve worksheet: the program's own file read back, files from real
// spreadsheet programs read to the exact numbers, bad files refused, and the
// import's rules.
#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>

#include "core/curve_file.h"
#include "core/indicators.h"
#include "reports/chart_file.h"
#include "reports/curve_import.h"
#include "reports/curve_sheet.h"
#include "reports/stored_report.h"
#include "reports/xlsx_reader.h"

namespace torvel::reports {
namespace {

std::filesystem::path fixture(const char* name) {
    return std::filesystem::path(TORVEL_FIXTURES) / "xls" / name;
}

// The reference points of a fixture: "X,Y" and then exact decimal texts.
std::vector<CurvePoint> referenceCsv(const char* name) {
    std::ifstream in(fixture(name));
    std::string line;
    std::getline(in, line);
    std::vector<CurvePoint> points;
    while (std::getline(in, line)) {
        const auto comma = line.find(',');
        points.push_back({std::strtod(line.substr(0, comma).c_str(), nullptr),
                          std::strtod(line.substr(comma + 1).c_str(), nullptr)});
    }
    return points;
}

std::vector<std::uint8_t> fileBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void expectSamePoints(const std::vector<CurvePoint>& got, const std::vector<CurvePoint>& want,
                      const char* what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t i = 0; i < want.size(); ++i) {
        // Exactly the double nearest to the reference text: no arithmetic on the way.
        EXPECT_EQ(got[i].x, want[i].x) << what << " row " << i + 2;
        EXPECT_EQ(got[i].y, want[i].y) << what << " row " << i + 2;
    }
}

TEST(CurveSheet, TheProgramsFileHasTheMinimalLayoutAndReadsBack) {
    const auto points = referenceCsv("minimal_biff.csv");
    // Byte for byte the layout a spreadsheet program was checked to open.
    EXPECT_EQ(curveSheetBytes(points), fileBytes(fixture("minimal_biff.xls")));

    const std::filesystem::path file = std::filesystem::path(::testing::TempDir()) / "curve-roundtrip.xls";
    std::vector<CurvePoint> awkward = {{0, 500}, {0.1, 499.5}, {0.3, 1e-300}, {69.9, 65535}, {1.0 / 3, 12.6}};
    std::string error;
    ASSERT_TRUE(writeCurveSheet(file, awkward, &error)) << error;
    const auto read = readCurveSheet(file);
    ASSERT_TRUE(read.error.empty()) << read.error;
    expectSamePoints(read.points, awkward, "round trip");
    std::filesystem::remove(file);
}

TEST(CurveSheet, FilesOfARealSpreadsheetProgramReadToTheExactNumbers) {
    const std::pair<const char*, const char*> files[] = {{"curve_700.xls", "curve_700.csv"},
                                                         {"curve_700.xlsx", "curve_700.csv"},
                                                         {"curve_fractional.xls", "curve_fractional.csv"},
                                                         {"curve_a2_nonzero.xls", "curve_a2_nonzero.csv"},
                                                         {"minimal_biff.xls", "minimal_biff.csv"}};
    for (const auto& [sheet, csv] : files) {
        const auto read = readCurveSheet(fixture(sheet));
        ASSERT_TRUE(read.error.empty()) << sheet << ": " << read.error;
        expectSamePoints(read.points, referenceCsv(csv), sheet);
    }
}

TEST(CurveSheet, BadFilesAreRefusedWithAReason) {
    const std::filesystem::path dir = ::testing::TempDir();
    std::vector<CurvePoint> tooMany(1002, CurvePoint{0, 500});
    ASSERT_TRUE(writeCurveSheet(dir / "too-many.xls", tooMany, nullptr));
    auto truncated = curveSheetBytes(referenceCsv("minimal_biff.csv"));
    truncated.resize(truncated.size() - 20);
    {
        std::ofstream(dir / "truncated.xls", std::ios::binary)
            .write(reinterpret_cast<const char*>(truncated.data()),
                   static_cast<std::streamsize>(truncated.size()));
        std::ofstream(dir / "empty.xls", std::ios::binary);
        // A real spreadsheet's file whose DIMENSION record claims 10 rows of its 701.
        auto small = fileBytes(fixture("curve_700.xls"));
        const std::array<std::uint8_t, 4> dimension{0x00, 0x02, 0x0e, 0x00};
        const auto at = std::search(small.begin(), small.end(), dimension.begin(), dimension.end());
        ASSERT_NE(at, small.end());
        *(at + 8) = 10;
        *(at + 9) = 0;
        std::ofstream(dir / "small-dimension.xls", std::ios::binary)
            .write(reinterpret_cast<const char*>(small.data()), static_cast<std::streamsize>(small.size()));
    }
    struct Case {
        std::filesystem::path file;
        const char* says;
    };
    for (const auto& c :
         {Case{fixture("curve_text_cells.xls"), "В ячейке B4 нет числа"},
          Case{fixture("not_a_spreadsheet.xls"), "не является таблицей"},
          Case{fixture("curve_header_only.xls"), "нет ни одной точки"},
          Case{dir / "too-many.xls", "больше 1001 точек"}, Case{dir / "truncated.xls", "обрывается"},
          Case{dir / "empty.xls", "не является таблицей"}, Case{dir / "missing.xls", "missing.xls"},
          Case{dir / "small-dimension.xls", "выходят за размеры"}}) {
        const auto read = readCurveSheet(c.file);
        EXPECT_TRUE(read.points.empty()) << c.file;
        EXPECT_NE(read.error.find(c.says), std::string::npos) << c.file << ": " << read.error;
    }
    // A sheet without the header is no curve, whatever its numbers.
    SheetCells noHeader;
    noHeader.rows = {{SheetCell{SheetCell::Kind::Number, 1, {}}, SheetCell{SheetCell::Kind::Number, 2, {}}}};
    EXPECT_NE(curveFromCells(noHeader).error.find("\"X\" и \"Y\""), std::string::npos);
}

TEST(CurveImport, FirstPointAtZeroAmplitudesRoundedAndTheLivePassOfAStudy) {
    // A study's curve of 700 points exported in steps of 0.1 minute and imported
    // again gives the indicators of the study's own live pass.
    const auto samples = readCurveFile(std::string(TORVEL_EXAMPLES) + "/worked-curve.txt").curve.samples;
    ASSERT_EQ(samples.size(), 700u);
    IndicatorEngine live([] { return IndicatorSettings{}; });
    IndicatorCells liveCells;
    live.setLiveDisplay(1, &liveCells);
    TA time{};
    DA data{};
    std::vector<CurvePoint> exported;
    for (int i = 0; i < 700; ++i) {
        time[i] = liveSampleTime(i);
        data[i] = samples[static_cast<std::size_t>(i)];
        (void)live.SalcTekPokaz(1, i, time, data);
        exported.push_back({time[i], data[i]});
    }
    const auto studyFields = fieldsToStore(live.state(), liveCells);
    const std::filesystem::path file = std::filesystem::path(::testing::TempDir()) / "study.xls";
    ASSERT_TRUE(writeCurveSheet(file, exported, nullptr));

    IndicatorEngine engine([] { return IndicatorSettings{}; });
    IndicatorCells cells;
    std::size_t passes = 0;
    const auto imported =
        importCurve(readCurveSheet(file).points, engine, cells, [&](std::size_t) { ++passes; });
    ASSERT_TRUE(imported.error.empty()) << imported.error;
    EXPECT_EQ(passes, 700u) << "a pass after every point, as during a study";
    EXPECT_EQ(imported.fields, studyFields);
    EXPECT_EQ(imported.blob, encodeCurve(samples));

    // A2 is never read; 12.6 is stored as 13.
    const auto shifted = importCurve(readCurveSheet(fixture("curve_a2_nonzero.xls")).points, engine, cells);
    EXPECT_EQ(shifted.points.front().x, 0);
    EXPECT_EQ(shifted.points[1].x, 7.6);
    const auto fractional =
        importCurve(readCurveSheet(fixture("curve_fractional.xls")).points, engine, cells);
    ASSERT_GE(fractional.blob.size(), 6u);
    EXPECT_EQ(decodeCurve(fractional.blob).samples[2], 13);

    // Amplitudes a curve cannot hold are refused rather than stored as other numbers.
    for (const double bad : {-1.0, 65535.6, 1e9}) {
        const auto refused = importCurve({{0, 500}, {0.1, bad}}, engine, cells);
        EXPECT_FALSE(refused.error.empty()) << bad;
        EXPECT_TRUE(refused.blob.empty());
    }
    // So are times that no study reaches: they would come back as indicators printed as garbage.
    for (const double bad :
         {1.7976931348623157e308, 1e200, 1e15, -1e126, std::numeric_limits<double>::infinity(),
          std::numeric_limits<double>::quiet_NaN()}) {
        const auto refused = importCurve({{0, 500}, {0.1, 520}, {bad, 530}}, engine, cells);
        EXPECT_NE(refused.error.find("Время в строке 4"), std::string::npos) << bad << " " << refused.error;
        EXPECT_TRUE(refused.blob.empty());
        EXPECT_TRUE(refused.points.empty());
        EXPECT_FALSE(firstUnfitField(refused.fields).has_value());
    }
    std::filesystem::remove(file);
}

// An .xlsx package of one part, the first sheet at its default place.
std::vector<std::uint8_t> xlsxWithSheet(const std::string& sheet) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_source_keep(out);
    zip_t* zip = zip_open_from_source(out, ZIP_TRUNCATE, &error);
    zip_source_t* part = zip_source_buffer(zip, sheet.data(), sheet.size(), 0);
    zip_file_add(zip, "xl/worksheets/sheet1.xml", part, ZIP_FL_OVERWRITE);
    zip_close(zip);
    zip_source_open(out);
    zip_source_seek(out, 0, SEEK_END);
    const zip_int64_t size = zip_source_tell(out);
    zip_source_seek(out, 0, SEEK_SET);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    zip_source_read(out, bytes.data(), static_cast<zip_uint64_t>(size));
    zip_source_close(out);
    zip_source_free(out);
    zip_error_fini(&error);
    return bytes;
}

TEST(CurveSheet, XlsxSheetsTooLargeOrWithoutCellAddressesSayWhy) {
    const std::string noAddresses =
        R"(<worksheet><sheetData><row><c t="inlineStr"><is><t>X</t></is></c><c><v>1</v></c></row>)"
        R"(</sheetData></worksheet>)";
    EXPECT_NE(readSheetBytes(xlsxWithSheet(noAddresses)).error.find("нет адресов"), std::string::npos)
        << readSheetBytes(xlsxWithSheet(noAddresses)).error;
    const std::string huge = "<worksheet>" + std::string((64u << 20) + 1, ' ') + "</worksheet>";
    EXPECT_NE(readSheetBytes(xlsxWithSheet(huge)).error.find("слишком велик"), std::string::npos);
}

// A number cell holding an infinity or NaN, or a text no double keeps, is no number of the curve.
TEST(CurveSheet, NonFiniteNumbersAreNoNumbers) {
    const auto sheet = [](const std::string& b3) {
        return R"(<worksheet><sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>X</t></is></c>)"
               R"(<c r="B1" t="inlineStr"><is><t>Y</t></is></c></row><row r="2"><c r="A2"><v>0</v></c>)"
               R"(<c r="B2"><v>500</v></c></row><row r="3"><c r="A3"><v>0.1</v></c><c r="B3"><v>)" +
               b3 + "</v></c></row></sheetData></worksheet>";
    };
    for (const char* text : {"inf", "-inf", "1e400", "nan", "NaN"}) {
        const auto read = curveFromCells(readSheetBytes(xlsxWithSheet(sheet(text))));
        EXPECT_TRUE(read.points.empty()) << text;
        EXPECT_NE(read.error.find("В ячейке B3 нет числа"), std::string::npos) << text << ": " << read.error;
    }
    EXPECT_EQ(curveFromCells(readSheetBytes(xlsxWithSheet(sheet("1e308")))).points.at(1).y, 1e308);
    // The same from the program's own stream, whose cells are raw doubles.
    for (const double bad : {HUGE_VAL, -HUGE_VAL, std::nan("")}) {
        const auto read = curveFromCells(readSheetBytes(curveSheetBytes({{0, 500}, {0.1, 510}, {bad, 520}})));
        EXPECT_NE(read.error.find("В ячейке A4 нет числа"), std::string::npos) << bad << ": " << read.error;
    }
}

// The study keeps one amplitude every 0.1 minute: a sheet in seconds (or with a gap) would be
// stored on another time scale, so the import refuses it and names the step it found.
TEST(CurveImport, PointsNotATenthOfAMinuteApartAreRefused) {
    const auto samples = readCurveFile(std::string(TORVEL_EXAMPLES) + "/worked-curve.txt").curve.samples;
    const std::filesystem::path dir = ::testing::TempDir();
    std::vector<CurvePoint> seconds;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        seconds.push_back({static_cast<double>(i) * 6, static_cast<double>(samples[i])});
    }
    ASSERT_TRUE(writeCurveSheet(dir / "seconds.xls", seconds, nullptr));
    std::vector<CurvePoint> gap = {{0, 500}, {0.1, 500}, {0.2, 500}, {0.3, 500}, {0.5, 500}, {0.6, 500}};
    ASSERT_TRUE(writeCurveSheet(dir / "gap.xls", gap, nullptr));
    const std::pair<const char*, const char*> refused[] = {
        {"seconds.xls", "Шаг по X между строками 3 и 4 равен 6, а должен быть 0,1 мин"},
        {"gap.xls", "Шаг по X между строками 5 и 6 равен 0,2, а должен быть 0,1 мин"},
    };
    IndicatorEngine engine([] { return IndicatorSettings{}; });
    IndicatorCells cells;
    for (const auto& [name, says] : refused) {
        const auto read = readCurveSheet(dir / name);
        ASSERT_TRUE(read.error.empty()) << name << ": " << read.error;
        const auto imported = importCurve(read.points, engine, cells);
        EXPECT_NE(imported.error.find(says), std::string::npos) << name << ": " << imported.error;
        EXPECT_TRUE(imported.blob.empty()) << name;
        EXPECT_TRUE(imported.points.empty()) << name;
        std::filesystem::remove(dir / name);
    }
    // Sums of 0.1 as a spreadsheet makes them, and a first step that A2 does not count, pass.
    std::vector<CurvePoint> sums = {{5, 500}};
    double x = 7.5;
    for (int i = 0; i < 300; ++i, x += 0.1) {
        sums.push_back({x, 500});
    }
    EXPECT_TRUE(importCurve(sums, engine, cells).error.empty());
}

TEST(ChartFile, WrittenAndReadBackAndDamagedFilesRefused) {
    const std::filesystem::path dir = ::testing::TempDir();
    ChartFile chart{QStringLiteral("График исследования пациента - [Ковалёва Ирина]"), {}};
    chart.series.push_back(
        {QStringLiteral("LineSeries1"), false, 3, 16711680, 2, {{0, 500}, {0.1, 499.5}}, {}});
    chart.series.push_back({QStringLiteral("DotSeries1"),
                            true,
                            1,
                            255,
                            1,
                            {{2.5, 520}},
                            {QStringLiteral("A1=520\rT1=2,5 мин")}});
    std::string error;
    ASSERT_TRUE(writeChartFile(dir / "chart.tvchart", chart, &error)) << error;
    const auto read = readChartFile(dir / "chart.tvchart");
    ASSERT_TRUE(read.error.empty()) << read.error;
    EXPECT_EQ(read.chart.title, chart.title);
    ASSERT_EQ(read.chart.series.size(), 2u);
    EXPECT_EQ(read.chart.series[0].data, chart.series[0].data);
    EXPECT_EQ(read.chart.series[0].style, 2);
    EXPECT_TRUE(read.chart.series[1].points);
    EXPECT_EQ(read.chart.series[1].labels, chart.series[1].labels);

    const std::pair<const char*, const char*> bad[] = {
        {"not-json.tvchart", "garbage"},
        {"other.tvchart", R"({"format": "other", "version": 1})"},
        {"newer.tvchart", R"({"format": "torvel-chart", "version": 9})"},
        {"point.tvchart", R"({"format": "torvel-chart", "version": 1, "series": [{"points": [[1, "x"]]}]})"}};
    for (const auto& [name, text] : bad) {
        std::ofstream(dir / name) << text;
        const auto r = readChartFile(dir / name);
        EXPECT_FALSE(r.error.empty()) << name;
        EXPECT_TRUE(r.chart.series.empty()) << name;
    }
    // Damage that once read as an empty chart (and cleared the one shown) names itself.
    const std::pair<std::string, const char*> named[] = {
        {R"({"format": "torvel-chart", "version": 0, "series": []})", "неверный номер версии"},
        {R"({"format": "torvel-chart", "version": 1, "series": {"a": 1}})", "нет списка рядов"},
        {R"({"format": "torvel-chart", "version": 1})", "нет списка рядов"},
        {R"({"format": "torvel-chart", "version": 1, "series": [null, 5, "x"]})", "ряд 1 не описан"},
    };
    std::string longLine =
        R"({"format": "torvel-chart", "version": 1, "series": [{"name": "LineSeries1", "points": [)";
    for (std::size_t i = 0; i <= kMaxChartFilePoints; ++i) {
        longLine += (i == 0 ? "[0,0]" : ",[0,0]");
    }
    longLine += R"(]}, {"name": "DotSeries1", "points": []}]})";
    std::vector<std::pair<std::string, const char*>> cases(std::begin(named), std::end(named));
    cases.emplace_back(longLine, "больше 100000 точек");  // the line is too long, not "DotSeries1"
    for (const auto& [text, says] : cases) {
        std::ofstream(dir / "named.tvchart") << text;
        const auto r = readChartFile(dir / "named.tvchart");
        EXPECT_NE(r.error.find(says), std::string::npos) << text << ": " << r.error;
        EXPECT_TRUE(r.chart.series.empty()) << text;
    }
}

TEST(StoredReport, PagesByTheNumberOfStudiesAndThePrintedOrder) {
    const std::pair<int, int> pages[] = {{0, 1},  {1, 1},  {5, 1},  {6, 2},  {15, 2}, {16, 3},
                                         {25, 3}, {26, 4}, {35, 4}, {45, 5}, {46, 6}, {50, 6}};
    for (const auto& [studies, expected] : pages) {
        EXPECT_EQ(reportPages(studies), expected) << studies;
    }
    EXPECT_EQ(studiesOnPage(0), std::make_pair(0, 5));
    EXPECT_EQ(studiesOnPage(2), std::make_pair(15, 25)) << "study 16 is on the third page";
    EXPECT_EQ(studiesOnPage(5), std::make_pair(45, 55));
    // The fourteen printed rows: A0, A1, T1, ИКК, КТА, T3, ИКД, A4, T4, ИПС, T5, МА, ИТС, ИРЛС.
    EXPECT_EQ((std::vector<int>(kPrintedOrder.begin(), kPrintedOrder.begin() + kPrintedRows)),
              (std::vector<int>{1, 2, 3, 4, 7, 9, 10, 11, 12, 13, 15, 16, 17, 20}));
}

}  // namespace
}  // namespace torvel::reports
