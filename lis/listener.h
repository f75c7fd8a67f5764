// A small laboratory system of our own, for the tests and the demonstration: what it makes of
// the messages it receives and what it answers. No sockets and no clock here: the caller feeds
// each received message and sends back the reply it is given.
//
// HL7: an ORU^R01 is printed and acknowledged AA; one whose MSH-10 was accepted before is
// acknowledged again but printed as a repeat and not counted; a QBP^Q22 lookup is answered
// RSP^K22 from the known patients (OK or NF). ASTM: a results message is printed (its H-3
// message id deduplicates it likewise); a Q record is answered with H, P (when known), L.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "lis/lis_study.h"

namespace torvel::lis {

// The known patients, one a line: "NIB|surname|name|patronymic|YYYYMMDD|M/F" (empty lines and
// lines starting with '#' skipped). Nothing, with the line and reason in `error`, when one is bad.
[[nodiscard]] std::optional<std::vector<LisPatient>> parsePatientList(std::string_view text,
                                                                      std::string* error);

// One received result as printed.
struct ReceivedResult {
    std::string study;
    std::string patient;
    std::string code;
    std::string value;
    std::string units;
    std::string range;
    std::string flag;
};
// "результат: исследование 12, пациент 77/1, T3 = 12.50 мин, норма 10-15, флаг N"
[[nodiscard]] std::string resultLine(const ReceivedResult& r);

// What one received message produced.
struct ListenerReport {
    std::vector<std::string> lines;  // to print, in order
    bool accepted = false;           // a new results message, counted
};

class ListenerState {
  public:
    // `rejectNext`: so many of the next new results messages are refused (HL7 AE), for tests
    // of the sender's error path.
    ListenerState(std::vector<LisPatient> patients, int rejectNext);

    // One HL7 message (without its framing); returns the reply (without framing).
    [[nodiscard]] std::string onHl7(std::string_view message, const DateTime& now, ListenerReport& report);
    // One ASTM message's records (UTF-8, without CR); returns the records to send back, none
    // when there is nothing to answer.
    [[nodiscard]] std::vector<std::string> onAstm(const std::vector<std::string>& records,
                                                  const DateTime& now, ListenerReport& report);

    // New results messages accepted so far.
    [[nodiscard]] int accepted() const { return accepted_; }

  private:
    // Counts a results message with this id; false when it was accepted before.
    bool acceptOnce(const std::string& messageId, ListenerReport& report);
    std::string nextReplyId();

    std::vector<LisPatient> patients_;
    int rejectNext_;
    int accepted_ = 0;
    int replies_ = 0;
    std::set<std::string> seen_;
};

}  // namespace torvel::lis
