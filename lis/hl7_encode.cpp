// The messages we write: the study's results, the patient lookup and our listener's acknowledgement.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>

#include "core/number_text.h"
#include "lis/base64.h"
#include "lis/hl7.h"
#include "lis/hl7_texts.h"

namespace torvel::lis {

namespace {

constexpr std::string_view kHl7Version = "2.5.1";
constexpr std::string_view kHl7Charset = "UNICODE UTF-8";

// Writes one segment field by field: field(n) pads the empty fields before n.
class Hl7SegmentWriter {
  public:
    Hl7SegmentWriter(std::string& out, std::string_view name) : out_(out) { out_ += name; }
    ~Hl7SegmentWriter() { out_ += '\r'; }
    Hl7SegmentWriter(const Hl7SegmentWriter&) = delete;
    Hl7SegmentWriter& operator=(const Hl7SegmentWriter&) = delete;

    // Moves to field n; what is appended next is its content.
    std::string& at(int n) {
        while (field_ < n) {
            out_ += '|';
            ++field_;
        }
        return out_;
    }
    // Field n as one escaped value.
    void field(int n, std::string_view value) { appendHl7Escaped(at(n), value); }
    // The next component of the current field, escaped.
    void component(std::string_view value) {
        out_ += '^';
        appendHl7Escaped(out_, value);
    }

  private:
    std::string& out_;
    int field_ = 0;
};

void hl7WriteMsh(std::string& out, std::string_view sendingApp, std::string_view sendingFacility,
                 std::string_view receivingApp, std::string_view receivingFacility, const DateTime& now,
                 std::string_view type, std::string_view controlId, std::string_view processingId) {
    // The writer counts the fields after the name; in MSH the first separator is MSH-1 itself,
    // so MSH-n is the writer's field n - 1.
    Hl7SegmentWriter w(out, "MSH");
    w.at(1) += "^~\\&";
    w.field(3 - 1, sendingApp);
    w.field(4 - 1, sendingFacility);
    w.field(5 - 1, receivingApp);
    w.field(6 - 1, receivingFacility);
    w.at(7 - 1) += hl7Time(now);
    w.at(9 - 1) += type;  // written with its component separators as they are
    w.field(10 - 1, controlId);
    w.field(11 - 1, processingId);
    w.field(12 - 1, kHl7Version);
    w.field(18 - 1, kHl7Charset);
}

// The value with `decimals` digits after the point, rounded half away from zero as the display does.
void hl7AppendFixed(std::string& out, double value, int decimals) {
    if (!std::isfinite(value)) {
        return;
    }
    decimals = std::clamp(decimals, 0, 15);
    const long double scale = std::pow(10.0L, decimals);
    const auto rounded = static_cast<double>(std::round(static_cast<long double>(value) * scale) / scale);
    char buf[400];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, rounded, std::chars_format::fixed, decimals);
    if (ec == std::errc{}) {
        out.append(buf, end);
    }
}

// The bounds as the norms table shows them (15 significant digits: a bound read back from the
// database as 3.4000000000000004 is 3.4).
void hl7AppendRange(std::string& out, const std::optional<double>& low, const std::optional<double>& high) {
    if (low && high) {
        out += generalText(*low, '.') + "-" + generalText(*high, '.');
    } else if (low) {
        out += ">" + generalText(*low, '.');
    } else if (high) {
        out += "<" + generalText(*high, '.');
    }
}

// The start plus the duration, when both are known.
std::optional<DateTime> hl7EndOf(const DateTime& start, double minutes) {
    using namespace std::chrono;
    const year_month_day ymd{year{start.date.year}, month{static_cast<unsigned>(start.date.month)},
                             day{static_cast<unsigned>(start.date.day)}};
    if (!ymd.ok() || !std::isfinite(minutes) || minutes <= 0 || minutes > 1e6) {
        return std::nullopt;
    }
    const auto at = sys_days{ymd} + hours{start.hour} + std::chrono::minutes{start.minute} +
                    seconds{start.second} + seconds{std::llround(minutes * 60)};
    const auto dayStart = floor<days>(at);
    const year_month_day d{dayStart};
    const hh_mm_ss hms{at - dayStart};
    return DateTime{
        {int(d.year()), static_cast<int>(unsigned(d.month())), static_cast<int>(unsigned(d.day()))},
        static_cast<int>(hms.hours().count()),
        static_cast<int>(hms.minutes().count()),
        static_cast<int>(hms.seconds().count())};
}

void hl7WriteObx(std::string& out, int setId, const LisResult& r, std::string_view status) {
    Hl7SegmentWriter w(out, "OBX");
    w.at(1) += std::to_string(setId);
    w.at(2) += "NM";
    w.field(3, r.code);
    w.component(r.text);
    w.component("L");
    hl7AppendFixed(w.at(5), r.value, r.decimals);
    w.field(6, r.units);
    hl7AppendRange(w.at(7), r.low, r.high);
    w.at(8) += flagCode(r.flag);
    w.at(11) += status;
}

void hl7WriteAttachment(std::string& out, int setId, const LisAttachment& a, std::string_view status) {
    const auto slash = a.mimeType.find('/');
    const std::string_view type = std::string_view(a.mimeType).substr(0, slash);
    std::string subtype = slash == std::string::npos ? std::string() : a.mimeType.substr(slash + 1);
    std::transform(subtype.begin(), subtype.end(), subtype.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    const bool image = type == "image";
    Hl7SegmentWriter w(out, "OBX");
    w.at(1) += std::to_string(setId);
    w.at(2) += "ED";
    w.field(3, image ? kHl7CurveCode : kHl7ReportCode);
    w.component(image ? kHl7CurveText : kHl7ReportText);
    w.component("L");
    w.at(5);  // ED: source application (none) ^ type ^ subtype ^ encoding ^ data
    w.component(type);
    w.component(subtype);
    w.component("Base64");
    out += '^';
    appendBase64(out, a.bytes);  // the base64 alphabet holds no delimiter
    w.at(11) += status;
}

}  // namespace

std::string encodeOru(const LisStudy& study, const Parties& parties, const DateTime& now) {
    const std::string_view status = study.correction ? "C" : "F";
    const std::string id = std::to_string(study.studyId);
    std::string out;
    out.reserve(400 + study.results.size() * 120 +
                (study.attachment ? study.attachment->bytes.size() * 4 / 3 + 200 : 0));
    hl7WriteMsh(out, parties.sendingApplication, parties.sendingFacility, parties.receivingApplication,
                parties.receivingFacility, now, "ORU^R01^ORU_R01", study.messageId, "P");
    {
        const auto& p = study.patient;
        Hl7SegmentWriter w(out, "PID");
        w.at(1) += '1';
        w.field(3, p.id);
        out += "^^^^MR";
        w.field(5, p.surname);
        w.component(p.name);
        w.component(p.patronymic);
        if (p.birthDate) {
            w.at(7) += hl7Date(*p.birthDate);
        }
        w.at(8) += sexCode(p.sex);
    }
    {
        Hl7SegmentWriter w(out, "OBR");
        w.at(1) += '1';
        w.at(2) += id;
        w.at(3) += id;
        w.field(4, kHl7ServiceCode);
        w.component(kHl7ServiceText);
        w.component("L");
        w.at(7) += hl7Time(study.start);
        if (const auto end = hl7EndOf(study.start, study.durationMinutes)) {
            w.at(8) += hl7Time(*end);
        }
        w.field(20, study.period);
        w.at(21) += std::to_string(study.analyser);
        w.at(22) += hl7Time(now);
        w.at(25) += status;
    }
    int setId = 0;
    for (const auto& r : study.results) {
        hl7WriteObx(out, ++setId, r, status);
    }
    if (study.attachment) {
        hl7WriteAttachment(out, ++setId, *study.attachment, status);
    }
    return out;
}

std::string encodeQbpQ22(std::string_view patientId, std::string_view queryTag, const Parties& parties,
                         const DateTime& now, std::string_view messageId) {
    std::string out;
    out.reserve(256);
    hl7WriteMsh(out, parties.sendingApplication, parties.sendingFacility, parties.receivingApplication,
                parties.receivingFacility, now, "QBP^Q22^QBP_Q21", messageId, "P");
    {
        Hl7SegmentWriter w(out, "QPD");
        w.at(1) += "Q22^Find Candidates^HL7";
        w.field(2, queryTag);
        w.at(3) += "@PID.3.1";
        w.component(patientId);
    }
    {
        Hl7SegmentWriter w(out, "RCP");
        w.at(1) += 'I';
    }
    return out;
}

std::string encodeAck(const Hl7Message& received, std::string_view code, std::string_view text,
                      const DateTime& now, std::string_view messageId) {
    static const Hl7Segment kNoMsh;
    const Hl7Segment* msh = received.find("MSH");
    const Hl7Segment& h = msh ? *msh : kNoMsh;
    std::string trigger = received.value(h, 9, 2);
    if (trigger.empty()) {
        trigger = "R01";
    }
    std::string processing = received.value(h, 11, 1);
    if (processing.empty()) {
        processing = "P";
    }
    std::string out;
    out.reserve(256 + text.size());
    hl7WriteMsh(out, received.value(h, 5, 1), received.value(h, 6, 1), received.value(h, 3, 1),
                received.value(h, 4, 1), now, "ACK^" + hl7Escape(trigger) + "^ACK", messageId, processing);
    {
        Hl7SegmentWriter w(out, "MSA");
        w.field(1, code);
        w.field(2, received.value(h, 10));
        if (!text.empty()) {
            w.field(3, text);
        }
    }
    if (code != "AA" && code != "CA" && !text.empty()) {
        Hl7SegmentWriter w(out, "ERR");
        w.at(3) += "207^Application internal error^HL70357";
        w.at(4) += 'E';
        w.field(8, text);
    }
    return out;
}

}  // namespace torvel::lis
