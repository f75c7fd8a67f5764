// HL7: escaping, the parser, the result message against one written by hand, the
// acknowledgements and the patient lookup.
#include <gtest/gtest.h>

#include <vector>

#include "lis/base64.h"
#include "lis/hl7.h"
#include "lis/hl7_texts.h"

namespace {

using namespace torvel::lis;

const Parties kParties{"Torvel", "Lab 1", "LIS", "Hospital"};
const DateTime kNow{{2024, 5, 6}, 8, 0, 0};

TEST(Hl7Escape, EachDelimiterAndLineBreakHasItsEscapeAndComesBack) {
    const struct {
        std::string_view plain;
        std::string_view escaped;
    } cases[] = {
        {"plain текст", "plain текст"},
        {"a|b", "a\\F\\b"},
        {"a^b", "a\\S\\b"},
        {"a~b", "a\\R\\b"},
        {"a\\b", "a\\E\\b"},
        {"a&b", "a\\T\\b"},
        {"a\rb\nc", "a\\X0D\\b\\X0A\\c"},
        {"|^~\\&", "\\F\\\\S\\\\R\\\\E\\\\T\\"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hl7Escape(c.plain), c.escaped) << c.plain;
        EXPECT_EQ(hl7Unescape(c.escaped), c.plain) << c.escaped;
    }
}

TEST(Hl7Escape, UnknownAndUnterminatedEscapesStayFormattingOnesGo) {
    EXPECT_EQ(hl7Unescape("a\\Q\\b"), "a\\Q\\b");
    EXPECT_EQ(hl7Unescape("a\\Fb"), "a\\Fb");
    EXPECT_EQ(hl7Unescape("\\H\\bold\\N\\"), "bold");
    EXPECT_EQ(hl7Unescape("\\X41ZZ\\"), "\\X41ZZ\\");
    EXPECT_EQ(hl7Unescape("\\X4142\\"), "AB");
    EXPECT_EQ(hl7Unescape("x\\"), "x\\");
}

TEST(Base64, KnownAnswers) {
    const struct {
        std::string_view in;
        std::string_view out;
    } cases[] = {{"", ""},
                 {"f", "Zg=="},
                 {"fo", "Zm8="},
                 {"foo", "Zm9v"},
                 {"foob", "Zm9vYg=="},
                 {"fooba", "Zm9vYmE="},
                 {"foobar", "Zm9vYmFy"},
                 {"\xff\xfe", "//4="}};
    for (const auto& c : cases) {
        const std::vector<std::uint8_t> bytes(c.in.begin(), c.in.end());
        EXPECT_EQ(base64Encode(bytes), c.out) << c.in;
    }
}

TEST(Hl7Parse, ReadsDelimitersFromMshAndUnescapesWithThem) {
    const auto m = parseHl7("MSH#*!@%#A#B\rPID#1##12*x%y!z@F@\nNTE#1");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->delimiters.field, '#');
    EXPECT_EQ(m->delimiters.component, '*');
    EXPECT_EQ(m->delimiters.repetition, '!');
    EXPECT_EQ(m->delimiters.escape, '@');
    EXPECT_EQ(m->delimiters.subcomponent, '%');
    ASSERT_EQ(m->segments.size(), 3u);
    const auto& msh = m->segments[0];
    EXPECT_EQ(m->raw(msh, 1), "#");
    EXPECT_EQ(m->raw(msh, 2), "*!@%");
    EXPECT_EQ(m->value(msh, 3), "A");
    const auto& pid = m->segments[1];
    EXPECT_EQ(m->value(pid, 3, 1), "12");
    EXPECT_EQ(m->value(pid, 3, 2, 1), "x");
    EXPECT_EQ(m->value(pid, 3, 2, 2), "y");
    EXPECT_EQ(m->value(pid, 3, 1, 0, 1), "z#");
    EXPECT_EQ(m->repetitions(pid, 3).size(), 2u);
    EXPECT_EQ(m->value(pid, 9), "");
    EXPECT_EQ(m->segments[2].name(), "NTE");
}

TEST(Hl7Parse, RefusesWhatIsNoMessage) {
    const struct {
        std::string_view text;
        const char* error;
    } cases[] = {
        {"", kHl7Empty},
        {"\r\n  ", kHl7Empty},
        {"PID|1", kHl7NoMsh},
        {"MSH|^~", kHl7NoMsh},
        {"MSH|^^\\&|", kHl7BadDelimiters},
        {"MSHA^~\\&|", kHl7BadDelimiters},
        {"MSH\r^~\\&|", kHl7BadDelimiters},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(parseHl7(c.text, &error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

TEST(Hl7Parse, BoundsSegmentsAndFields) {
    std::string text = "MSH|^~\\&|";
    text += std::string(10000, '|');
    text += std::string(10000, '\r') + std::string(5000, 'X') + "\rPID";
    for (int i = 0; i < 6000; ++i) {
        text += "\rNTE|1";
    }
    const auto m = parseHl7(text);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->segments.size(), kHl7MaxSegments);
    EXPECT_EQ(m->segments[0].fields.size(), kHl7MaxFields);
}

// A correction of a study with three results and its curve, written field by field from the
// message structure: names that need escaping, a value at a bound, one without a range.
TEST(Hl7Oru, MatchesTheMessageWrittenByHand) {
    LisStudy s;
    s.studyId = 42;
    s.version = 2;
    s.correction = true;
    s.messageId = "TV42-2";
    s.patient = {"12/345", "Smith^Jones", "Ann&Mary", "Иль|ич~\\", Date{1980, 2, 3}, Sex::Female};
    s.start = {{2024, 5, 6}, 7, 8, 9};
    s.durationMinutes = 30.5;
    s.period = "утро";
    s.analyser = 2;
    s.results = {
        {9, "T3", "T3 Время свёртываемости крови", 12.345, 1, "мин", 5.0, 10.0, Flag::High},
        {16, "MA", "МА Максимальная плотность сгустка", 0.5, 2, "", 0.5, 1.25, Flag::Normal},
        {1, "A0", "A0", 3.0, 2, "", std::nullopt, std::nullopt, Flag::None},
    };
    s.attachment = LisAttachment{"image/png", {0x89, 'P', 'N', 'G'}};

    const std::string expected =
        "MSH|^~\\&|Torvel|Lab 1|LIS|Hospital|20240506080000||ORU^R01^ORU_R01|TV42-2|P|2.5.1||||||UNICODE "
        "UTF-8\r"
        "PID|1||12/345^^^^MR||Smith\\S\\Jones^Ann\\T\\Mary^Иль\\F\\ич\\R\\\\E\\||19800203|F\r"
        // OBR-7 start, OBR-8 end, OBR-9..19 empty, OBR-20 period, OBR-21 analyser, OBR-22 now, OBR-25 status
        "OBR|1|42|42|COAG^Исследование гемостаза^L|||20240506070809|20240506073839"
        "||||||||||||утро|2|20240506080000|||C\r"
        "OBX|1|NM|T3^T3 Время свёртываемости крови^L||12.3|мин|5-10|H|||C\r"
        "OBX|2|NM|MA^МА Максимальная плотность сгустка^L||0.50||0.5-1.25|N|||C\r"
        "OBX|3|NM|A0^A0^L||3.00||||||C\r"
        "OBX|4|ED|CURVE^Кривая исследования^L||^image^PNG^Base64^iVBORw==||||||C\r";
    EXPECT_EQ(encodeOru(s, kParties, kNow), expected);
}

TEST(Hl7Oru, FirstVersionIsFinalAndUnknownsStayEmpty) {
    LisStudy s;
    s.studyId = 7;
    s.messageId = "M7";
    s.patient.id = "N1";
    s.start = {{2024, 12, 31}, 23, 50, 0};
    s.durationMinutes = 20;
    s.results = {{3, "T1", "T1", -1.25, 1, "мин", std::nullopt, 2.0, Flag::Normal}};
    s.attachment = LisAttachment{"application/pdf", {'%', 'P', 'D', 'F', '-'}};
    const auto m = parseHl7(encodeOru(s, kParties, kNow));
    ASSERT_TRUE(m);
    const auto* pid = m->find("PID");
    const auto* obr = m->find("OBR");
    ASSERT_TRUE(pid && obr);
    EXPECT_EQ(m->raw(*pid, 3), "N1^^^^MR");
    EXPECT_EQ(m->raw(*pid, 5), "^^");  // an empty name keeps its components in place
    EXPECT_EQ(m->raw(*pid, 7), "");
    EXPECT_EQ(m->raw(*pid, 8), "U");
    EXPECT_EQ(m->raw(*obr, 8), "20250101001000");  // the end crosses the year
    EXPECT_EQ(m->raw(*obr, 25), "F");
    const auto* obx = m->find("OBX");
    ASSERT_TRUE(obx);
    EXPECT_EQ(m->raw(*obx, 5), "-1.3");  // half away from zero, as shown
    EXPECT_EQ(m->raw(*obx, 7), "<2");
    EXPECT_EQ(m->raw(*obx, 11), "F");

    // Bounds read back from the database with binary noise show as the norms table shows them.
    s.results[0].low = 3.4000000000000004;
    s.results[0].high = 8.399999999999999;
    const auto noisy = parseHl7(encodeOru(s, kParties, kNow));
    ASSERT_TRUE(noisy && noisy->find("OBX"));
    EXPECT_EQ(noisy->raw(*noisy->find("OBX"), 7), "3.4-8.4");
    const auto* ed = m->find("OBX", 4);
    ASSERT_TRUE(ed);
    EXPECT_EQ(m->raw(*ed, 5), "^application^PDF^Base64^JVBERi0=");
}

TEST(Hl7Qbp, MatchesTheQueryWrittenByHand) {
    EXPECT_EQ(
        encodeQbpQ22("12^3", "T1", kParties, kNow, "Q1"),
        "MSH|^~\\&|Torvel|Lab 1|LIS|Hospital|20240506080000||QBP^Q22^QBP_Q21|Q1|P|2.5.1||||||UNICODE UTF-8\r"
        "QPD|Q22^Find Candidates^HL7|T1|@PID.3.1^12\\S\\3\r"
        "RCP|I\r");
}

TEST(Hl7Ack, ReadsCodeControlIdAndText) {
    const std::string msh = "MSH|^~\\&|LIS|Hospital|Torvel|Lab 1|20240506080001||ACK^R01^ACK|A1|P|2.5.1\r";
    const struct {
        std::string name;
        std::string message;
        std::optional<Hl7Ack> ack;
        std::string error;
    } cases[] = {
        {"accepted", msh + "MSA|AA|TV42-2\r", Hl7Ack{"AA", "TV42-2", ""}, ""},
        {"error with MSA-3", msh + "MSA|AE|TV42-2|Неизвестный \\T\\ код\r",
         Hl7Ack{"AE", "TV42-2", "Неизвестный & код"}, ""},
        {"rejected with ERR only",
         msh + "MSA|AR|TV42-2\rERR|||207^Application internal error^HL70357|E||||Нет пациента\r"
               "ERR|||101^Required field missing^HL70357|E\r",
         Hl7Ack{"AR", "TV42-2", "Нет пациента; Required field missing"}, ""},
        {"older ERR-1", msh + "MSA|AE|X\rERR|PID^1^3^204&Unknown key identifier\r",
         Hl7Ack{"AE", "X", "Unknown key identifier"}, ""},
        {"commit accept", msh + "MSA|CA|X\r", Hl7Ack{"CA", "X", ""}, ""},
        {"line feeds", "MSH|^~\\&|LIS\nMSA|AA|X\n", Hl7Ack{"AA", "X", ""}, ""},
        {"other separator", "MSH#^~\\&#LIS##Torvel##20240506##ACK^R01#A1#P#2.5.1\rMSA#AE#X#a|b\r",
         Hl7Ack{"AE", "X", "a|b"}, ""},
        {"not an ACK", "MSH|^~\\&|LIS||||||ORU^R01|1|P|2.5.1\rMSA|AA|X\r", std::nullopt, kHl7NotAck},
        {"no MSA", msh + "ERR|||207\r", std::nullopt, kHl7NoMsa},
        {"unknown code", msh + "MSA|OK|X\r", std::nullopt, std::string(kHl7BadAckCode) + ": OK"},
        {"garbage", "\x01\x02 garbage \xff", std::nullopt, kHl7NoMsh},
        {"empty", "", std::nullopt, kHl7Empty},
        {"wrong separator", "MSH^^~\\&^LIS\rMSA^AA^X\r", std::nullopt, kHl7BadDelimiters},
    };
    for (const auto& c : cases) {
        std::string error;
        const auto ack = parseAck(c.message, &error);
        ASSERT_EQ(ack.has_value(), c.ack.has_value()) << c.name << ": " << error;
        if (ack) {
            EXPECT_EQ(ack->code, c.ack->code) << c.name;
            EXPECT_EQ(ack->controlId, c.ack->controlId) << c.name;
            EXPECT_EQ(ack->text, c.ack->text) << c.name;
        } else {
            EXPECT_EQ(error, c.error) << c.name;
        }
    }
}

TEST(Hl7Ack, OurAcknowledgementAnswersTheReceivedMessage) {
    const auto received = parseHl7(
        "MSH|^~\\&|Torvel|Lab 1|LIS|Hospital|20240506080000||ORU^R01^ORU_R01|TV\\F\\42|T|2.5.1\rPID|1\r");
    ASSERT_TRUE(received);
    EXPECT_EQ(
        encodeAck(*received, "AA", "", kNow, "L1"),
        "MSH|^~\\&|LIS|Hospital|Torvel|Lab 1|20240506080000||ACK^R01^ACK|L1|T|2.5.1||||||UNICODE UTF-8\r"
        "MSA|AA|TV\\F\\42\r");
    const auto rejected = encodeAck(*received, "AE", "Нет OBX", kNow, "L2");
    EXPECT_NE(rejected.find("\rERR|||207^Application internal error^HL70357|E||||Нет OBX\r"),
              std::string::npos);
    std::string error;
    const auto ack = parseAck(rejected, &error);
    ASSERT_TRUE(ack) << error;
    EXPECT_EQ(ack->code, "AE");
    EXPECT_EQ(ack->controlId, "TV|42");
    EXPECT_EQ(ack->text, "Нет OBX");
}

TEST(Hl7Rsp, ReadsThePatientAskedFor) {
    const std::string head =
        "MSH|^~\\&|LIS|Hospital|Torvel|Lab 1|20240506080001||RSP^K22^RSP_K21|R1|P|2.5.1\r"
        "MSA|AA|Q1\r";
    const LisPatient found{"12^3", "Петров", "Иван", "Сергеевич", Date{1975, 11, 30}, Sex::Male};
    const struct {
        std::string name;
        std::string message;
        std::optional<LisPatient> patient;
        std::string error;
    } cases[] = {
        {"found",
         head + "QAK|T1|OK\rQPD|Q22^Find Candidates^HL7|T1|@PID.3.1^12\\S\\3\r"
                "PID|1||12\\S\\3^^^LIS^MR||Петров^Иван^Сергеевич||19751130|M\r",
         found, ""},
        {"second identifier, second PID",
         head + "QAK|T1|OK\rPID|1||77^^^LIS^MR||Другой\rPID|2||99~12\\S\\3^^^H^MR||Петров&ван^Иван^Сергеевич|"
                "|197511301200|M\r",
         LisPatient{"12^3", "Петров", "Иван", "Сергеевич", Date{1975, 11, 30}, Sex::Male}, ""},
        {"no birth date, unknown sex", head + "QAK|T1|OK\rPID|1||12\\S\\3||Петров^Иван||19751340|X\r",
         LisPatient{"12^3", "Петров", "Иван", "", std::nullopt, Sex::Unknown}, ""},
        {"not found", head + "QAK|T1|NF\r", std::nullopt, kHl7PatientNotFound},
        {"no PID", head + "QAK|T1|OK\r", std::nullopt, kHl7PatientNotFound},
        {"another patient", head + "QAK|T1|OK\rPID|1||123^^^LIS^MR||Сидоров^Пётр\r", std::nullopt,
         kHl7AnotherPatient},
        {"rejected", "MSH|^~\\&|LIS\rMSA|AE|Q1|Нет доступа\r", std::nullopt,
         std::string(kHl7QueryRejected) + ": Нет доступа"},
        {"garbled", "PID|1||12\\S\\3", std::nullopt, kHl7NoMsh},
    };
    for (const auto& c : cases) {
        std::string error;
        const auto p = parseRspK22(c.message, "12^3", &error);
        ASSERT_EQ(p.has_value(), c.patient.has_value()) << c.name << ": " << error;
        if (p) {
            EXPECT_EQ(*p, *c.patient) << c.name;
        } else {
            EXPECT_EQ(error, c.error) << c.name;
        }
    }
}

}  // namespace
