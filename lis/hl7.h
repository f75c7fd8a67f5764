// HL7 version 2.5.1 for the laboratory information system: escaping, a bounded parser of
// the messages it sends us, the result message (ORU^R01) of a study, the acknowledgement we
// read back, the patient lookup (QBP^Q22 / RSP^K22) and the acknowledgement our own listener
// writes. Messages are UTF-8, segments end with CR; framing is mllp.h's.
//
// Where the study's extra facts go in ORU^R01:
//   OBR-7  the start time, OBR-8 the end time (start + duration, when the duration is known),
//   OBR-20 (filler field 1) the period's text, OBR-21 (filler field 2) the analyser number,
//   OBR-22 the time the message was made (the results' status change).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lis/lis_study.h"

namespace torvel::lis {

// The delimiters a message declares in MSH-1 and MSH-2.
struct Hl7Delimiters {
    char field = '|';
    char component = '^';
    char repetition = '~';
    char escape = '\\';
    char subcomponent = '&';
};

// Each delimiter as its escape (\F\ \S\ \R\ \E\ \T\); CR and LF as \X0D\ and \X0A\, so that a
// value never ends a segment.
[[nodiscard]] std::string hl7Escape(std::string_view value, const Hl7Delimiters& d = {});
// The reverse, plus \Xhh..\ in hex; the formatting escapes (\H\ \N\ \.br\ ...) are dropped and
// anything that is no escape is kept as it is.
// hl7Escape appended to `out`: what the encoders write every value with.
void appendHl7Escaped(std::string& out, std::string_view value, const Hl7Delimiters& d = {});
[[nodiscard]] std::string hl7Unescape(std::string_view value, const Hl7Delimiters& d = {});

// A parsed message. fields[0] is the segment's name and fields[n] field n, MSH too (its
// fields[1] is the field separator, fields[2] the encoding characters). Values are kept as
// received (escaped); the accessors split and unescape.
struct Hl7Segment {
    std::vector<std::string> fields;
    [[nodiscard]] std::string_view name() const { return fields.empty() ? std::string_view{} : fields[0]; }
};

struct Hl7Message {
    Hl7Delimiters delimiters;
    std::vector<Hl7Segment> segments;

    // The first segment with this name at or after `from`; nullptr when there is none.
    [[nodiscard]] const Hl7Segment* find(std::string_view name, std::size_t from = 0) const;
    // Raw field n of a segment (repetitions and all); empty when absent.
    [[nodiscard]] std::string_view raw(const Hl7Segment& s, std::size_t field) const;
    // Field, repetition (0-based), component and subcomponent (1-based), unescaped; empty when absent.
    [[nodiscard]] std::string value(const Hl7Segment& s, std::size_t field, std::size_t component = 0,
                                    std::size_t subcomponent = 0, std::size_t repetition = 0) const;
    // The repetitions of field n (raw).
    [[nodiscard]] std::vector<std::string_view> repetitions(const Hl7Segment& s, std::size_t field) const;
    // Component (1-based) of a raw repetition, unescaped (subcomponent 0: the whole component).
    [[nodiscard]] std::string component(std::string_view raw, std::size_t component,
                                        std::size_t subcomponent = 0) const;
};

// Bounds of what parseHl7 takes in: larger inputs are refused, further segments and fields dropped.
inline constexpr std::size_t kHl7MaxMessage = 16u << 20;
inline constexpr std::size_t kHl7MaxSegments = 4096;
inline constexpr std::size_t kHl7MaxFields = 256;

// A message starting with MSH; segments end with CR (LF and CR LF are taken too). Nothing, with
// the reason in `error`, for what is no HL7 message.
[[nodiscard]] std::optional<Hl7Message> parseHl7(std::string_view text, std::string* error = nullptr);

// The result message of one version of a study.
[[nodiscard]] std::string encodeOru(const LisStudy& study, const Parties& parties, const DateTime& now);

// The LIS's answer to a message of ours.
struct Hl7Ack {
    std::string code;       // AA, AE, AR, CA, CE, CR
    std::string controlId;  // MSA-2: the control ID of the message it answers
    std::string text;       // MSA-3, or the ERR segments' text when MSA-3 is empty
};
[[nodiscard]] std::optional<Hl7Ack> parseAck(std::string_view message, std::string* error);

// The patient lookup by case-history number.
[[nodiscard]] std::string encodeQbpQ22(std::string_view patientId, std::string_view queryTag,
                                       const Parties& parties, const DateTime& now,
                                       std::string_view messageId);
// The patient of a lookup reply; nothing with the reason in `error` when the LIS found no one,
// answered for another patient or answered something unreadable.
[[nodiscard]] std::optional<LisPatient> parseRspK22(std::string_view message, std::string_view expectedId,
                                                    std::string* error);

// The acknowledgement of a received message (our own listener): ACK^<its trigger>, MSA-2 its
// control ID; an ERR segment with `text` for a code other than AA/CA.
[[nodiscard]] std::string encodeAck(const Hl7Message& received, std::string_view code, std::string_view text,
                                    const DateTime& now, std::string_view messageId);

// YYYYMMDDHHMMSS and YYYYMMDD, as HL7 writes a time and a date.
[[nodiscard]] std::string hl7Time(const DateTime& t);
[[nodiscard]] std::string hl7Date(const Date& d);

}  // namespace torvel::lis
