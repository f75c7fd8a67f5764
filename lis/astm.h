// ASTM E1394 (LIS2-A2) records: the study's message H, P, O, R…, L, the patient
// query H, Q, L and its reply, and the parser of received records. A record is
// a string without its terminating CR (the E1381 framer adds it).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "lis/lis_study.h"

namespace torvel::lis::astm {

// The delimiters an H record declares ("H|\^&|"): field, repeat, component, escape.
struct Delimiters {
    char field = '|';
    char repeat = '\\';
    char component = '^';
    char escape = '&';
};

// A value with the delimiters replaced by their escape sequences (&F& &R& &S& &E&)
// and control characters by &Xhh& (a record never carries CR, LF or a framing byte).
[[nodiscard]] std::string escape(std::string_view value, const Delimiters& d = {});
// The reverse of escape; an unknown or unterminated sequence stays as it is.
[[nodiscard]] std::string unescape(std::string_view value, const Delimiters& d = {});

enum class Charset { Utf8, Windows1251 };

// The bytes of a UTF-8 text in the link's character set; in Windows-1251 a character
// the code page lacks (or a byte that is not UTF-8) becomes '?'.
[[nodiscard]] std::string encodeText(std::string_view utf8, Charset charset);
// Received bytes as UTF-8.
[[nodiscard]] std::string decodeText(std::string_view bytes, Charset charset);

// "YYYYMMDD" and "YYYYMMDDHHMMSS".
[[nodiscard]] std::string dateText(const Date& d);
[[nodiscard]] std::string dateTimeText(const DateTime& t);

// The message of one version of a study, UTF-8 (encodeText each record for the link):
//   H|\^&|<message id>||<sending application>|||||<receiving application>||P|LIS2-A2|<now>
//   P|1|<NIB>|||<surname>^<name>^<patronymic>||<YYYYMMDD>|<M/F/U>
//   O|1|<study id>||^^^<code>\^^^<code>…||<start>|<start>|…|<F or C>      (report type in O-26)
//   R|n|^^^<code>^<text>|<value>|<units>|<range>|<H/L/N>||<F or C>|||<start>||<analyser>
//   L|1|N
// The reference range is "<low> to <high>"; with one bound only, ">=<low>" or
// "<=<high>" (the bounds are inclusive); empty without a norm.
[[nodiscard]] std::vector<std::string> encodeRecords(const LisStudy& study, const Parties& parties,
                                                     const DateTime& now);

// The demographics query for one case-history number:
//   H|\^&|||<sending application>|||||<receiving application>||P|LIS2-A2|<now>
//   Q|1|<NIB>||ALL||||||||D
//   L|1|N
// Q-3 carries the patient identifier in its first component, Q-5 asks for every test,
// Q-13 "D" asks for the demographics only.
[[nodiscard]] std::vector<std::string> encodeQuery(std::string_view patientId, const Parties& parties,
                                                   const DateTime& now);

// One received record split into fields, repeats and components, each unescaped.
// An H record declares the delimiters of itself and of the records after it.
class Record {
  public:
    // The record type ("H", "P", …).
    [[nodiscard]] std::string type() const { return value(1); }
    // Field `field`, repeat `repeat` and component `component`, numbered from 1 as the
    // standard numbers them; empty when absent.
    [[nodiscard]] std::string value(std::size_t field, std::size_t component = 1,
                                    std::size_t repeat = 1) const;
    [[nodiscard]] std::size_t fieldCount() const { return fields_.size(); }
    [[nodiscard]] std::size_t repeatCount(std::size_t field) const;
    // The delimiters the record was read with.
    [[nodiscard]] const Delimiters& delimiters() const { return delimiters_; }

  private:
    friend Record parseRecord(std::string_view text, const Delimiters& d);
    std::vector<std::vector<std::vector<std::string>>> fields_;
    Delimiters delimiters_;
};

// Parses one record (a trailing CR is ignored). For an H record the delimiters are read
// from the record itself and `d` is not used.
[[nodiscard]] Record parseRecord(std::string_view text, const Delimiters& d = {});

// A lookup reply read back.
struct PatientReply {
    enum class Status { Found, NotFound, WrongPatient };
    Status status = Status::NotFound;
    LisPatient patient;
};

// Reads the reply records (already UTF-8) to a query for `patientId`: the first P record
// with that identifier in P-3; a P record for another identifier is refused; no P record
// (or an empty one) is an unknown patient.
[[nodiscard]] PatientReply parsePatientReply(const std::vector<std::string>& records,
                                             std::string_view patientId);

}  // namespace torvel::lis::astm
