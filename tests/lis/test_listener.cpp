// Our own small laboratory system without sockets: the patient file, what a results message
// prints, the repeat of an accepted one, a requested rejection, and the lookups' answers.
#include <gtest/gtest.h>

#include "lis/astm.h"
#include "lis/hl7.h"
#include "lis/listener.h"

namespace {

using namespace torvel::lis;

const DateTime kListenerNow{{2026, 1, 5}, 11, 0, 0};

LisStudy listenerStudy() {
    LisStudy s;
    s.studyId = 8;
    s.messageId = "8-2";
    s.version = 2;
    s.correction = true;
    s.patient = {"5|6", "Ежиков", "Олег", "", Date{1955, 3, 1}, Sex::Male};
    s.start = {{2026, 1, 5}, 10, 0, 0};
    s.results = {{1, "T1", "T1 Время", 5.25, 2, "мин", 4.0, 8.0, Flag::Normal},
                 {2, "Fa", "Фибринолиз", 20, 0, "%", std::nullopt, 15.0, Flag::High}};
    return s;
}

TEST(LisListener, PatientFileTakesGoodLinesAndNamesTheFirstBadOne) {
    std::string error;
    const auto good =
        parsePatientList("# comment\r\n\n77/1|Ежиков|Олег||19550301|M\r\n9|А|Б|В|20000229|F", &error);
    ASSERT_TRUE(good) << error;
    ASSERT_EQ(good->size(), 2u);
    EXPECT_EQ((*good)[0], (LisPatient{"77/1", "Ежиков", "Олег", "", Date{1955, 3, 1}, Sex::Male}));
    EXPECT_EQ((*good)[1].sex, Sex::Female);

    for (const char* bad : {"1|a|b|c|19550301", "1|a|b|c|19551301|M", "1|a|b|c|19550301|X",
                            "|a|b|c|19550301|M", "1|a|b|c|1955-03-01|M", "1|a|b|c|19550301|M|extra"}) {
        error.clear();
        EXPECT_FALSE(parsePatientList(std::string("1|a|b|c|19550301|M\n") + bad, &error)) << bad;
        EXPECT_NE(error.find("Строка 2"), std::string::npos) << bad << ": " << error;
    }
}

TEST(LisListener, Hl7ResultsArePrintedOnceAndAcknowledgedEachTime) {
    ListenerState state({}, 1);
    const auto oru = encodeOru(listenerStudy(), {}, kListenerNow);

    ListenerReport rejected;
    const auto ae = parseAck(state.onHl7(oru, kListenerNow, rejected), nullptr);
    ASSERT_TRUE(ae);
    EXPECT_EQ(ae->code, "AE");
    EXPECT_FALSE(rejected.accepted);

    ListenerReport first;
    const auto aa = parseAck(state.onHl7(oru, kListenerNow, first), nullptr);
    ASSERT_TRUE(aa);
    EXPECT_EQ(aa->code, "AA");
    EXPECT_EQ(aa->controlId, "8-2");
    EXPECT_TRUE(first.accepted);
    ASSERT_EQ(first.lines.size(), 3u);
    EXPECT_EQ(first.lines[1], "результат: исследование 8, пациент 5|6, T1 = 5.25 мин, норма 4-8, флаг N");
    EXPECT_EQ(first.lines[2], "результат: исследование 8, пациент 5|6, Fa = 20 %, норма <15, флаг H");

    ListenerReport repeat;
    EXPECT_EQ(parseAck(state.onHl7(oru, kListenerNow, repeat), nullptr)->code, "AA");
    EXPECT_FALSE(repeat.accepted);
    ASSERT_EQ(repeat.lines.size(), 1u);
    EXPECT_NE(repeat.lines[0].find("повтор: сообщение 8-2"), std::string::npos);
    EXPECT_EQ(state.accepted(), 1);
}

TEST(LisListener, AstmResultsArePrintedOnceByTheirMessageId) {
    ListenerState state({}, 0);
    const auto records = astm::encodeRecords(listenerStudy(), {}, kListenerNow);
    ListenerReport first;
    EXPECT_TRUE(state.onAstm(records, kListenerNow, first).empty());
    EXPECT_TRUE(first.accepted);
    ASSERT_EQ(first.lines.size(), 3u);
    EXPECT_EQ(first.lines[2], "результат: исследование 8, пациент 5|6, Fa = 20 %, норма <=15, флаг H");
    ListenerReport again;
    EXPECT_TRUE(state.onAstm(records, kListenerNow, again).empty());
    EXPECT_FALSE(again.accepted);
    EXPECT_EQ(state.accepted(), 1);
}

TEST(LisListener, LookupsAnswerTheKnownPatientAndNoOneElse) {
    const LisPatient known{"77/1", "Ежиков", "Олег", "Петрович", Date{1955, 3, 1}, Sex::Male};
    ListenerState state({known}, 0);
    for (const auto& [id, found] : {std::pair{"77/1", true}, std::pair{"77/2", false}}) {
        ListenerReport hl7Report;
        std::string error;
        const auto hl7 = parseRspK22(
            state.onHl7(encodeQbpQ22(id, "t", {}, kListenerNow, "q"), kListenerNow, hl7Report), id, &error);
        EXPECT_EQ(hl7.has_value(), found) << id << error;
        EXPECT_EQ(hl7 ? *hl7 : LisPatient{}, found ? known : LisPatient{});
        EXPECT_FALSE(hl7Report.accepted);

        ListenerReport astmReport;
        auto reply = state.onAstm(astm::encodeQuery(id, {}, kListenerNow), kListenerNow, astmReport);
        const auto p = astm::parsePatientReply(reply, id);
        EXPECT_EQ(p.status, found ? astm::PatientReply::Status::Found : astm::PatientReply::Status::NotFound);
        EXPECT_EQ(p.patient, found ? known : LisPatient{});
    }
    EXPECT_EQ(state.accepted(), 0);
}

}  // namespace
