// What goes to the laboratory information system for one version of a study: the
// patient, the study and one result per indicator that has a value. Built from the
// database by the session, encoded by the HL7 and ASTM encoders of this folder.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace torvel::lis {

struct Date {
    int year = 0;
    int month = 0;
    int day = 0;
    friend bool operator==(const Date&, const Date&) = default;
};

struct DateTime {
    Date date;
    int hour = 0;
    int minute = 0;
    int second = 0;
    friend bool operator==(const DateTime&, const DateTime&) = default;
};

enum class Sex { Unknown, Male, Female };

struct LisPatient {
    std::string id;  // the case-history number (NIB), the LIS's patient identifier
    std::string surname;
    std::string name;
    std::string patronymic;
    std::optional<Date> birthDate;
    Sex sex = Sex::Unknown;
    friend bool operator==(const LisPatient&, const LisPatient&) = default;
};

// Against the reference range of the patient's norm row, bounds inclusive.
enum class Flag { Low, Normal, High, None };

[[nodiscard]] Flag flagOf(double value, const std::optional<double>& low, const std::optional<double>& high);
// The abnormal flag as HL7 (OBX-8) and ASTM both write it: "L", "H", "N", or empty.
[[nodiscard]] std::string_view flagCode(Flag flag);
// The sex as both write it: "M", "F" or "U".
[[nodiscard]] std::string_view sexCode(Sex sex);
// The value of a hexadecimal digit (either case), -1 for another character.
[[nodiscard]] int hexDigitValue(char c);

struct LisResult {
    int slot = 0;       // 1..20 (D01..D20)
    std::string code;   // the designation in Latin letters ("MA" for "МА")
    std::string text;   // the designation and full name as the names table has them (UTF-8)
    double value = 0;   // the stored value
    int decimals = 2;   // as the display format shows it
    std::string units;  // "мин", "о.е.", "%" or empty
    std::optional<double> low;
    std::optional<double> high;
    Flag flag = Flag::None;
    friend bool operator==(const LisResult&, const LisResult&) = default;
};

struct LisAttachment {
    std::string mimeType;  // "image/png" or "application/pdf"
    std::vector<std::uint8_t> bytes;
    friend bool operator==(const LisAttachment&, const LisAttachment&) = default;
};

struct LisStudy {
    std::int64_t studyId = 0;  // the specimen/order identifier
    int version = 1;           // 1 the first result, 2.. each later one
    // An earlier version reached the LIS: the results go as a correction (status C), else as final.
    bool correction = false;
    std::string messageId;  // stable for every retry of this version
    LisPatient patient;
    DateTime start;
    std::string period;  // the period's text; empty when unknown
    double durationMinutes = 0;
    int analyser = 1;
    std::vector<LisResult> results;
    std::optional<LisAttachment> attachment;

    friend bool operator==(const LisStudy&, const LisStudy&) = default;
};

// Who sends and who receives (MSH-3..6, the H record's sender and receiver).
struct Parties {
    std::string sendingApplication = "Torvel";
    std::string sendingFacility;
    std::string receivingApplication;
    std::string receivingFacility;
};

}  // namespace torvel::lis
