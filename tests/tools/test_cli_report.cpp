// torvel-cli report: the printed report of many stored studies, read back from the PDF word by word
// (pdftotext -bbox): every value under its study's name and date on its page, whole, and the page
// count the command prints is the file's.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>

#include <QDateTime>

#include "cli_runner.h"
#include "core/names_table.h"
#include "db/database.h"
#include "db/patients.h"
#include "db/studies.h"

namespace {

using torvel::testing::cli;
using torvel::testing::contains;

struct Word {
    int page;
    double x0, y0, x1, y1;
    std::string text;
    [[nodiscard]] double centre() const { return (x0 + x1) / 2; }
};

struct PdfWords {
    int pages = 0;
    double width = 0;  // of the last page, in points
    std::vector<Word> words;
};

PdfWords readWords(const std::filesystem::path& pdf) {
    const auto html = pdf.string() + ".html";
    PdfWords out;
    if (std::system(("pdftotext -bbox '" + pdf.string() + "' '" + html + "'").c_str()) != 0) {
        return out;
    }
    std::ifstream in(html);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::regex item(
        R"re(<page width="([\d.]+)"|<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), item); it != std::sregex_iterator(); ++it) {
        const auto& m = *it;
        if (m[1].matched) {
            ++out.pages;
            out.width = std::stod(m[1]);
            continue;
        }
        out.words.push_back(
            {out.pages, std::stod(m[2]), std::stod(m[3]), std::stod(m[4]), std::stod(m[5]), m[6].str()});
    }
    return out;
}

constexpr int kStudies = 50;
constexpr int kPrintedRows = 14;
// The surname stands in the same column head as the date, a line or two above it (in points).
constexpr double kHeadHeight = 30;

// Distinct patients with names as long as the database takes; the first five letters tell them apart.
QString surname(int s) {
    static const char* const stems[] = {"Абр", "Бел", "Вор", "Гал", "Дем", "Ерм", "Жук", "Зам", "Иль", "Кор"};
    static const char* const middles[] = {"ам", "ов", "ун", "ен", "ык"};
    return (QString::fromUtf8(stems[s % 10]) + QString::fromUtf8(middles[s / 10]) +
            QStringLiteral("-Преображенская"))
        .left(20);
}

// Seven-digit values and four-digit ones with two decimals, each (study, slot) its own.
double value(int s, int k) {
    return k % 2 == 1 ? (k % 9 + 1) * 1000000.0 + s * 1000 + k : 1000 + s * 20 + k + 0.35;
}

QDateTime taken(int s) {
    return {QDate(2026, 12, 13).addDays(-s), QTime(10, s, 30)};
}

class CliReport : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        home_ = std::filesystem::temp_directory_path() / ("torvel-cli-report-" + std::to_string(getpid()));
        std::filesystem::remove_all(home_);
        std::filesystem::create_directories(home_ / "Data");
        const auto database = torvel::db::Database::open(QString::fromStdString((home_ / "Data").string()) +
                                                         QStringLiteral("/Torvel_Base.db"));
        const torvel::db::PatientRepository patients(*database);
        const torvel::db::StudyRepository studies(*database);
        for (int s = 0; s < kStudies; ++s) {
            torvel::db::Patient p;
            p.F = surname(s);
            p.I = QStringLiteral("Аполлинария");
            p.O = QStringLiteral("Константиновна");
            torvel::db::Study study;
            study.NN = patients.insert(p);
            study.DATAI = taken(s);
            QByteArray curve;
            for (int i = 0; i < 300; ++i) {
                const int v = 100 + 2 * i;
                curve.append(static_cast<char>(v & 0xFF)).append(static_cast<char>(v >> 8));
            }
            study.LABDATA = curve;
            for (int k = 1; k <= torvel::kSlotCount; ++k) {
                study.D[static_cast<std::size_t>(k - 1)] = value(s, k);
            }
            ids_.push_back(studies.insert(study));
        }
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(home_); }

    static inline std::filesystem::path home_;
    static inline std::vector<qint64> ids_;
};

// The number of a value's text ("1056,35" of "1056,35 мин").
std::string number(const std::string& text) {
    return text.substr(0, text.find(' '));
}

TEST_F(CliReport, EveryValueStandsWholeUnderItsStudysNameAndDateOnEveryPage) {
    const torvel::NamesTable names;
    for (const int count : {1, 6, 15, 16, 20, 50}) {
        SCOPED_TRACE(std::to_string(count) + " studies");
        const auto pdf = home_ / ("report" + std::to_string(count) + ".pdf");
        std::string args = "report --home " + home_.string() + " --pdf " + pdf.string();
        for (int s = 0; s < count; ++s) {
            args += " --study " + std::to_string(ids_[static_cast<std::size_t>(s)]);
        }
        const auto run = cli(args);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const PdfWords pdfWords = readWords(pdf);
        ASSERT_GT(pdfWords.pages, 0);
        EXPECT_TRUE(contains(run.output, ", страниц " + std::to_string(pdfWords.pages) + ","))
            << run.output << "the file has " << pdfWords.pages;
        // Each page of studies (five, then ten a page) holds its whole table.
        EXPECT_EQ(pdfWords.pages, count <= 5 ? 1 : 1 + (count - 5 + 9) / 10);
        const auto& words = pdfWords.words;
        for (const Word& w : words) {
            EXPECT_TRUE(w.x0 >= 0 && w.x1 <= pdfWords.width) << w.text << " is off page " << w.page;
        }
        const auto on = [&](int page, auto&& match) {
            std::vector<Word> found;
            std::copy_if(words.begin(), words.end(), std::back_inserter(found),
                         [&](const Word& w) { return w.page == page && match(w); });
            return found;
        };

        for (int s = 0; s < count; ++s) {
            SCOPED_TRACE(surname(s).toStdString());
            const std::string date = taken(s).toString(QStringLiteral("dd.MM.yyyy")).toStdString();
            const std::string prefix = surname(s).left(5).toStdString();
            int printed = 0;
            for (int k = 1; k <= torvel::kSlotCount; ++k) {
                const std::string text =
                    number(torvel::formatWithPattern(value(s, k), names.row(k).format, ','));
                const auto whole =
                    std::count_if(words.begin(), words.end(), [&](const Word& w) { return w.text == text; });
                if (whole == 0) {
                    continue;  // not one of the printed rows, or broken (the count below tells)
                }
                ++printed;
                EXPECT_EQ(whole, 1) << text;
                const Word& v =
                    *std::find_if(words.begin(), words.end(), [&](const Word& w) { return w.text == text; });
                // Its study's date above it on its page, centred over it, and the surname over the date.
                const auto dates = on(v.page, [&](const Word& w) {
                    return w.text == date && w.y1 <= v.y0 &&
                           std::abs(w.centre() - v.centre()) < (w.x1 - w.x0) / 2;
                });
                ASSERT_EQ(dates.size(), 1u) << text << " on page " << v.page << " has no date " << date;
                const Word& d = dates.front();
                const auto surnames = on(v.page, [&](const Word& w) {
                    return w.text.rfind(prefix, 0) == 0 && w.y1 <= d.y0 && d.y0 - w.y1 < kHeadHeight &&
                           w.x0 < d.centre() && d.centre() < w.x1;
                });
                EXPECT_EQ(surnames.size(), 1u)
                    << text << " on page " << v.page << ": no " << prefix << " over it";
            }
            EXPECT_EQ(printed, kPrintedRows) << "each printed value whole, once";
        }
        // A long title is shortened, never cut: it starts whole and ends with the patients left out.
        const auto first = on(1, [](const Word&) { return true; });
        ASSERT_FALSE(first.empty());
        EXPECT_EQ(first.front().text, "Графики") << "the heading starts page 1";
        const bool shortened = !on(1, [](const Word& w) { return w.text == "ещё"; }).empty();
        EXPECT_EQ(shortened, count > 1) << "one full name fits the title's line, six do not";
    }
}

}  // namespace
