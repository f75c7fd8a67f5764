#include "lis/astm.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>

#include "core/cp1251.h"
#include "core/number_text.h"

namespace torvel::lis::astm {

namespace {

constexpr std::string_view kVersion = "LIS2-A2";
constexpr std::string_view kHexDigits = "0123456789ABCDEF";

// "&Xhh…&" back to its bytes; nothing when the digits are not pairs of hex digits.
std::optional<std::string> astmHexBytes(std::string_view digits) {
    if (digits.empty() || digits.size() % 2 != 0) {
        return std::nullopt;
    }
    std::string out;
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        const int hi = hexDigitValue(digits[i]);
        const int lo = hexDigitValue(digits[i + 1]);
        if (hi < 0 || lo < 0) {
            return std::nullopt;
        }
        out.push_back(static_cast<char>(hi * 16 + lo));
    }
    return out;
}

// The length of the UTF-8 sequence a lead byte starts; 1 for a byte that starts none.
std::size_t astmSequenceLength(unsigned char lead) {
    if ((lead & 0xE0) == 0xC0) {
        return 2;
    }
    if ((lead & 0xF0) == 0xE0) {
        return 3;
    }
    if ((lead & 0xF8) == 0xF0) {
        return 4;
    }
    return 1;
}

// The value with the number of decimals the display format gives it, '.' as the separator.
std::string astmNumber(double value, int decimals) {
    std::string text = formatValue(value, decimals, '.');
    if (decimals <= 0 || text.find_first_of("Ee") != std::string::npos) {
        return text;
    }
    std::size_t point = text.find('.');
    if (point == std::string::npos) {
        text.push_back('.');
        point = text.size() - 1;
    }
    const std::size_t have = text.size() - point - 1;
    if (have < static_cast<std::size_t>(decimals)) {
        text.append(static_cast<std::size_t>(decimals) - have, '0');
    }
    return text;
}

// The bounds as the norms table shows them, not rounded to the value's decimals (a bound of
// 0.55 must not read 0.6).
std::string astmRange(const LisResult& r) {
    if (r.low && r.high) {
        return generalText(*r.low, '.') + " to " + generalText(*r.high, '.');
    }
    if (r.low) {
        return ">=" + generalText(*r.low, '.');
    }
    if (r.high) {
        return "<=" + generalText(*r.high, '.');
    }
    return {};
}

// Fields joined with the field delimiter; the trailing empty fields are left out.
std::string astmJoin(std::vector<std::string> fields) {
    while (!fields.empty() && fields.back().empty()) {
        fields.pop_back();
    }
    std::string out;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) {
            out.push_back('|');
        }
        out += fields[i];
    }
    return out;
}

std::string astmHeader(const std::string& messageId, const Parties& parties, const DateTime& now) {
    std::vector<std::string> f(14);
    f[0] = "H";
    f[1] = "\\^&";
    f[2] = escape(messageId);
    f[4] = escape(parties.sendingApplication);
    f[9] = escape(parties.receivingApplication);
    f[11] = "P";
    f[12] = kVersion;
    f[13] = dateTimeText(now);
    return astmJoin(std::move(f));
}

const std::string kTerminator = "L|1|N";

std::optional<Date> astmParseDate(std::string_view text) {
    if (text.size() < 8) {
        return std::nullopt;
    }
    int v[3] = {0, 0, 0};
    const std::size_t widths[3] = {4, 2, 2};
    std::size_t at = 0;
    for (int k = 0; k < 3; ++k) {
        for (std::size_t i = 0; i < widths[k]; ++i, ++at) {
            const char c = text[at];
            if (c < '0' || c > '9') {
                return std::nullopt;
            }
            v[k] = v[k] * 10 + (c - '0');
        }
    }
    if (v[1] < 1 || v[1] > 12 || v[2] < 1 || v[2] > 31) {
        return std::nullopt;
    }
    return Date{v[0], v[1], v[2]};
}

}  // namespace

std::string escape(std::string_view value, const Delimiters& d) {
    std::string out;
    out.reserve(value.size());
    for (const char c : value) {
        const auto u = static_cast<unsigned char>(c);
        if (c == d.escape) {
            out += {d.escape, 'E', d.escape};
        } else if (c == d.field) {
            out += {d.escape, 'F', d.escape};
        } else if (c == d.component) {
            out += {d.escape, 'S', d.escape};
        } else if (c == d.repeat) {
            out += {d.escape, 'R', d.escape};
        } else if (u < 0x20 || u == 0x7F) {
            out += {d.escape, 'X', kHexDigits[u >> 4], kHexDigits[u & 0xF], d.escape};
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::string unescape(std::string_view value, const Delimiters& d) {
    std::string out;
    out.reserve(value.size());
    std::size_t i = 0;
    while (i < value.size()) {
        const std::size_t end = value[i] == d.escape ? value.find(d.escape, i + 1) : std::string_view::npos;
        if (end == std::string_view::npos) {
            out.push_back(value[i++]);
            continue;
        }
        const std::string_view code = value.substr(i + 1, end - i - 1);
        std::optional<std::string> replacement;
        if (code == "E") {
            replacement = std::string(1, d.escape);
        } else if (code == "F") {
            replacement = std::string(1, d.field);
        } else if (code == "S") {
            replacement = std::string(1, d.component);
        } else if (code == "R") {
            replacement = std::string(1, d.repeat);
        } else if (!code.empty() && code[0] == 'X') {
            replacement = astmHexBytes(code.substr(1));
        }
        if (!replacement) {
            out.push_back(value[i++]);  // not a sequence: the escape character stands for itself
            continue;
        }
        out += *replacement;
        i = end + 1;
    }
    return out;
}

std::string encodeText(std::string_view utf8, Charset charset) {
    if (charset == Charset::Utf8) {
        return std::string(utf8);
    }
    std::string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        const std::size_t n =
            std::min(astmSequenceLength(static_cast<unsigned char>(utf8[i])), utf8.size() - i);
        const std::string_view character = utf8.substr(i, n);
        const auto one = utf8ToCp1251(character);
        out += one && one->size() == 1 ? *one : std::string("?");
        i += one || isValidUtf8(character) ? n : 1;  // a stray byte alone, a whole character else
    }
    return out;
}

std::string decodeText(std::string_view bytes, Charset charset) {
    return charset == Charset::Utf8 ? std::string(bytes) : cp1251ToUtf8(bytes);
}

std::string dateText(const Date& d) {
    std::array<char, 16> buf{};
    std::snprintf(buf.data(), buf.size(), "%04d%02d%02d", d.year % 10000, d.month % 100, d.day % 100);
    return buf.data();
}

std::string dateTimeText(const DateTime& t) {
    std::array<char, 16> buf{};
    std::snprintf(buf.data(), buf.size(), "%02d%02d%02d", t.hour % 100, t.minute % 100, t.second % 100);
    return dateText(t.date) + buf.data();
}

std::vector<std::string> encodeRecords(const LisStudy& study, const Parties& parties, const DateTime& now) {
    const std::string status = study.correction ? "C" : "F";
    const std::string start = dateTimeText(study.start);
    const LisPatient& p = study.patient;

    std::vector<std::string> records;
    records.reserve(study.results.size() + 4);
    records.push_back(astmHeader(study.messageId, parties, now));

    std::vector<std::string> pf(9);
    pf[0] = "P";
    pf[1] = "1";
    pf[2] = escape(p.id);
    pf[5] = escape(p.surname) + "^" + escape(p.name) + "^" + escape(p.patronymic);
    pf[7] = p.birthDate ? dateText(*p.birthDate) : std::string();
    pf[8] = sexCode(p.sex);
    records.push_back(astmJoin(std::move(pf)));

    std::vector<std::string> of(26);
    of[0] = "O";
    of[1] = "1";
    of[2] = std::to_string(study.studyId);
    for (const LisResult& r : study.results) {
        if (!of[4].empty()) {
            of[4] += "\\";
        }
        of[4] += "^^^" + escape(r.code);
    }
    of[6] = start;
    of[7] = start;
    of[25] = status;
    records.push_back(astmJoin(std::move(of)));

    int seq = 0;
    for (const LisResult& r : study.results) {
        std::vector<std::string> rf(14);
        rf[0] = "R";
        rf[1] = std::to_string(++seq);
        rf[2] = "^^^" + escape(r.code) + "^" + escape(r.text);
        rf[3] = astmNumber(r.value, r.decimals);
        rf[4] = escape(r.units);
        rf[5] = astmRange(r);
        rf[6] = flagCode(r.flag);
        rf[8] = status;
        rf[11] = start;
        rf[13] = std::to_string(study.analyser);
        records.push_back(astmJoin(std::move(rf)));
    }
    records.push_back(kTerminator);
    return records;
}

std::vector<std::string> encodeQuery(std::string_view patientId, const Parties& parties,
                                     const DateTime& now) {
    std::vector<std::string> qf(13);
    qf[0] = "Q";
    qf[1] = "1";
    qf[2] = escape(patientId);
    qf[4] = "ALL";
    qf[12] = "D";
    return {astmHeader({}, parties, now), astmJoin(std::move(qf)), kTerminator};
}

std::string Record::value(std::size_t field, std::size_t component, std::size_t repeat) const {
    if (field == 0 || field > fields_.size() || repeat == 0 || repeat > fields_[field - 1].size()) {
        return {};
    }
    const auto& components = fields_[field - 1][repeat - 1];
    if (component == 0 || component > components.size()) {
        return {};
    }
    return components[component - 1];
}

std::size_t Record::repeatCount(std::size_t field) const {
    return field == 0 || field > fields_.size() ? 0 : fields_[field - 1].size();
}

Record parseRecord(std::string_view text, const Delimiters& d) {
    if (!text.empty() && text.back() == '\r') {
        text.remove_suffix(1);
    }
    Record record;
    record.delimiters_ = d;
    std::string_view rest = text;
    if (text.size() >= 5 && text[0] == 'H') {
        // "H|\^&|": the header names the delimiters; its second field is them, not data.
        record.delimiters_ = Delimiters{text[1], text[2], text[3], text[4]};
        record.fields_.push_back({{"H"}});
        record.fields_.push_back({{std::string(text.substr(2, 3))}});
        rest = text.size() > 5 ? text.substr(6) : std::string_view();
        if (text.size() == 5) {
            return record;
        }
    }
    const Delimiters& use = record.delimiters_;
    auto split = [](std::string_view s, char sep) {
        std::vector<std::string_view> parts;
        std::size_t from = 0;
        while (true) {
            const std::size_t at = s.find(sep, from);
            parts.push_back(
                s.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
            if (at == std::string_view::npos) {
                return parts;
            }
            from = at + 1;
        }
    };
    for (const std::string_view field : split(rest, use.field)) {
        std::vector<std::vector<std::string>> repeats;
        for (const std::string_view rep : split(field, use.repeat)) {
            std::vector<std::string> components;
            for (const std::string_view comp : split(rep, use.component)) {
                components.push_back(unescape(comp, use));
            }
            repeats.push_back(std::move(components));
        }
        record.fields_.push_back(std::move(repeats));
    }
    return record;
}

PatientReply parsePatientReply(const std::vector<std::string>& records, std::string_view patientId) {
    PatientReply reply;
    Delimiters d;
    for (const std::string& text : records) {
        const Record r = parseRecord(text, d);
        if (r.type() == "H") {
            d = r.delimiters();
            continue;
        }
        if (r.type() != "P") {
            continue;
        }
        const std::string id = r.value(3);
        if (id.empty()) {
            continue;  // an empty patient record: nobody found
        }
        if (id != patientId) {
            reply.status = PatientReply::Status::WrongPatient;
            return reply;
        }
        reply.status = PatientReply::Status::Found;
        reply.patient.id = id;
        reply.patient.surname = r.value(6, 1);
        reply.patient.name = r.value(6, 2);
        reply.patient.patronymic = r.value(6, 3);
        reply.patient.birthDate = astmParseDate(r.value(8));
        const std::string sex = r.value(9);
        reply.patient.sex = sex == "M" ? Sex::Male : sex == "F" ? Sex::Female : Sex::Unknown;
        return reply;
    }
    return reply;
}

}  // namespace torvel::lis::astm
