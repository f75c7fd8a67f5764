// The ASTM records of a study and of a patient lookup, written out by hand from the
// record layouts of LIS2-A2, and the parser that reads records back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lis/astm.h"

namespace torvel::lis::astm {
namespace {

LisStudy smallStudy() {
    LisStudy s;
    s.studyId = 4711;
    s.version = 1;
    s.messageId = "M-4711-1";
    s.patient = {"7/23", "Иванова", "Анна", "Петровна", Date{1980, 3, 5}, Sex::Female};
    s.start = {{2024, 5, 1}, 9, 30, 0};
    s.analyser = 2;
    // A designation whose text holds the field, component and repeat delimiters, a code
    // with the escape character, one-sided and missing reference ranges.
    s.results = {
        {1, "T3", "T3 Время|реакции", 12.3456, 2, "мин", 10.0, 14.0, Flag::Normal},
        {2, "MA", "МА^амплитуда\\макс.", 700.2, 0, "о.е.", 500.0, std::nullopt, Flag::Normal},
        {3, "K&A", "угол", 0.5, 1, "%", std::nullopt, std::nullopt, Flag::None},
        {4, "F", "фибриноген", 1.0, 2, "", std::nullopt, 1.5, Flag::Normal},
    };
    return s;
}

Parties parties() {
    Parties p;
    p.sendingApplication = "Torvel";
    p.receivingApplication = "LIS";
    return p;
}

const DateTime kNow{{2024, 5, 1}, 10, 15, 7};

TEST(AstmRecords, StudyMessageMatchesTheHandWrittenRecords) {
    const std::vector<std::string> expected = {
        "H|\\^&|M-4711-1||Torvel|||||LIS||P|LIS2-A2|20240501101507",
        "P|1|7/23|||Иванова^Анна^Петровна||19800305|F",
        "O|1|4711||^^^T3\\^^^MA\\^^^K&E&A\\^^^F||20240501093000|20240501093000||||||||||||||||||F",
        "R|1|^^^T3^T3 Время&F&реакции|12.35|мин|10 to 14|N||F|||20240501093000||2",
        "R|2|^^^MA^МА&S&амплитуда&R&макс.|700|о.е.|>=500|N||F|||20240501093000||2",
        "R|3|^^^K&E&A^угол|0.5|%||||F|||20240501093000||2",
        "R|4|^^^F^фибриноген|1.00||<=1.5|N||F|||20240501093000||2",
        "L|1|N",
    };
    EXPECT_EQ(encodeRecords(smallStudy(), parties(), kNow), expected);
}

TEST(AstmRecords, CorrectionMarksTheOrderAndEveryResult) {
    LisStudy s = smallStudy();
    s.version = 2;
    s.correction = true;
    s.results.resize(1);
    s.results[0].flag = Flag::High;
    s.patient.sex = Sex::Unknown;
    s.patient.birthDate.reset();
    const auto records = encodeRecords(s, parties(), kNow);
    ASSERT_EQ(records.size(), 5u);
    EXPECT_EQ(records[1], "P|1|7/23|||Иванова^Анна^Петровна|||U");
    EXPECT_EQ(records[2], "O|1|4711||^^^T3||20240501093000|20240501093000||||||||||||||||||C");
    EXPECT_EQ(records[3], "R|1|^^^T3^T3 Время&F&реакции|12.35|мин|10 to 14|H||C|||20240501093000||2");

    // The bounds are not rounded to the value's decimals, and binary noise does not show.
    s.results[0].low = 0.555;
    s.results[0].high = 8.399999999999999;
    EXPECT_EQ(encodeRecords(s, parties(), kNow)[3],
              "R|1|^^^T3^T3 Время&F&реакции|12.35|мин|0.555 to 8.4|H||C|||20240501093000||2");
}

TEST(AstmRecords, EscapeAndUnescape) {
    struct Case {
        std::string raw;
        std::string escaped;
    };
    const Case cases[] = {
        {"a|b", "a&F&b"},          {"a^b", "a&S&b"},
        {"a\\b", "a&R&b"},         {"a&b", "a&E&b"},
        {"&|^\\", "&E&&F&&S&&R&"}, {"строка\r\n", "строка&X0D&&X0A&"},
        {"plain", "plain"},        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(escape(c.raw), c.escaped) << c.raw;
        EXPECT_EQ(unescape(c.escaped), c.raw) << c.escaped;
    }
    // Not sequences: the escape character stands for itself.
    for (const std::string s : {"a&b", "&Q&", "&X4&", "&XZZ&", "&", "&&"}) {
        EXPECT_EQ(unescape(s), s) << s;
    }
}

TEST(AstmRecords, TextInTheLinksCharacterSet) {
    EXPECT_EQ(encodeText("Иванов T3", Charset::Utf8), "Иванов T3");
    EXPECT_EQ(encodeText("Иванов T3", Charset::Windows1251), "\xC8\xE2\xE0\xED\xEE\xE2 T3");
    EXPECT_EQ(encodeText("a\xF0\x9F\x98\x80"
                         "b\xFF",
                         Charset::Windows1251),
              "a?b?");
    EXPECT_EQ(decodeText("\xC8\xE2\xE0\xED\xEE\xE2", Charset::Windows1251), "Иванов");
}

TEST(AstmParser, ReadsFieldsRepeatsAndComponentsUnescaped) {
    const auto records = encodeRecords(smallStudy(), parties(), kNow);
    const Record o = parseRecord(records[2] + "\r");
    EXPECT_EQ(o.type(), "O");
    EXPECT_EQ(o.repeatCount(5), 4u);
    EXPECT_EQ(o.value(5, 4, 3), "K&A");
    EXPECT_EQ(o.value(26), "F");
    EXPECT_EQ(o.fieldCount(), 26u);
    const Record r = parseRecord(records[4]);
    EXPECT_EQ(r.value(3, 5), "МА^амплитуда\\макс.");
    EXPECT_EQ(r.value(4), "700");
    EXPECT_EQ(r.value(40, 2, 3), "");
    EXPECT_EQ(r.value(0), "");
}

TEST(AstmParser, HeaderDeclaresTheDelimiters) {
    const Record h = parseRecord("H#~!%#id%S%#x!y~z");
    EXPECT_EQ(h.delimiters().field, '#');
    EXPECT_EQ(h.delimiters().repeat, '~');
    EXPECT_EQ(h.delimiters().component, '!');
    EXPECT_EQ(h.delimiters().escape, '%');
    EXPECT_EQ(h.value(2), "~!%");
    EXPECT_EQ(h.value(3), "id!");
    EXPECT_EQ(h.value(4, 2), "y");
    EXPECT_EQ(h.value(4, 1, 2), "z");
    // Short and empty records do not break the parser.
    for (const std::string s : {"", "H", "H|\\^&", "H|\\^&|", "P", "|||"}) {
        EXPECT_NO_THROW((void)parseRecord(s).value(3)) << s;
    }
}

TEST(AstmLookup, QueryRecords) {
    const std::vector<std::string> expected = {
        "H|\\^&|||Torvel|||||LIS||P|LIS2-A2|20240501101507",
        "Q|1|7&R&23||ALL||||||||D",
        "L|1|N",
    };
    EXPECT_EQ(encodeQuery("7\\23", parties(), kNow), expected);
}

TEST(AstmLookup, ReplyReadBackOrRefused) {
    using S = PatientReply::Status;
    struct Case {
        const char* name;
        std::vector<std::string> records;
        const char* id;
        S status;
    };
    const Case cases[] = {
        {"found",
         {"H|\\^&|||LIS", "P|1|7/23|||Иванова^Анна^Петровна||19800305|F", "L|1|N"},
         "7/23",
         S::Found},
        {"escaped id", {"H|\\^&", "P|1|A&F&B|||Петров^Пётр||19791231120000|M", "L|1|N"}, "A|B", S::Found},
        {"another patient", {"H|\\^&", "P|1|999|||Сидоров^Иван", "L|1|N"}, "7/23", S::WrongPatient},
        {"no patient record", {"H|\\^&", "L|1|I"}, "7/23", S::NotFound},
        {"empty patient record", {"H|\\^&", "P|1", "L|1|N"}, "7/23", S::NotFound},
        {"nothing", {}, "7/23", S::NotFound},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parsePatientReply(c.records, c.id).status, c.status) << c.name;
    }
    const PatientReply found = parsePatientReply(cases[0].records, "7/23");
    EXPECT_EQ(found.patient,
              (LisPatient{"7/23", "Иванова", "Анна", "Петровна", Date{1980, 3, 5}, Sex::Female}));
    const PatientReply escaped = parsePatientReply(cases[1].records, "A|B");
    EXPECT_EQ(escaped.patient, (LisPatient{"A|B", "Петров", "Пётр", "", Date{1979, 12, 31}, Sex::Male}));
    // Another set of delimiters in the reply's header, a birth date that is not one.
    const PatientReply other = parsePatientReply({"H#~!%", "P#1#7/23###Орлова!Ольга##1980#X"}, "7/23");
    EXPECT_EQ(other.patient, (LisPatient{"7/23", "Орлова", "Ольга", "", std::nullopt, Sex::Unknown}));
}

}  // namespace
}  // namespace torvel::lis::astm
