// What the LIS answers: the acknowledgement of a message of ours and the patient lookup's reply.
#include <algorithm>
#include <chrono>
#include <tuple>

#include "lis/hl7.h"
#include "lis/hl7_texts.h"

namespace torvel::lis {

namespace {

// The longest error text of the LIS we keep: enough for a sentence or two, not a flood.
constexpr std::size_t kHl7MaxAckText = 2000;

void hl7SetError(std::string* error, std::string text) {
    if (error) {
        *error = std::move(text);
    }
}

// Cut to at most n bytes without splitting a UTF-8 character.
void hl7CutUtf8(std::string& s, std::size_t n) {
    if (s.size() <= n) {
        return;
    }
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) {
        --n;
    }
    s.resize(n);
}

// The text of one ERR segment: the user message, the diagnostics, the error code's text or
// code, or the older form's code in ERR-1.
std::string hl7ErrText(const Hl7Message& m, const Hl7Segment& err) {
    for (const auto& [field, component, sub] : {std::tuple<std::size_t, std::size_t, std::size_t>{8, 0, 0},
                                                {7, 0, 0},
                                                {3, 2, 0},
                                                {3, 1, 0},
                                                {1, 4, 2},
                                                {1, 4, 1}}) {
        auto text = m.value(err, field, component, sub);
        if (!text.empty()) {
            return text;
        }
    }
    return {};
}

bool hl7KnownAckCode(std::string_view code) {
    constexpr std::string_view kCodes[] = {"AA", "AE", "AR", "CA", "CE", "CR"};
    return std::find(std::begin(kCodes), std::end(kCodes), code) != std::end(kCodes);
}

std::optional<Date> hl7ParseDate(std::string_view text) {
    if (text.size() < 8 ||
        !std::all_of(text.begin(), text.begin() + 8, [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    const auto num = [text](std::size_t at, std::size_t n) {
        int v = 0;
        for (std::size_t i = at; i < at + n; ++i) {
            v = v * 10 + (text[i] - '0');
        }
        return v;
    };
    const Date d{num(0, 4), num(4, 2), num(6, 2)};
    const std::chrono::year_month_day ymd{std::chrono::year{d.year},
                                          std::chrono::month{static_cast<unsigned>(d.month)},
                                          std::chrono::day{static_cast<unsigned>(d.day)}};
    if (!ymd.ok()) {
        return std::nullopt;
    }
    return d;
}

Sex hl7ParseSex(std::string_view code) {
    if (code == "M") {
        return Sex::Male;
    }
    if (code == "F") {
        return Sex::Female;
    }
    return Sex::Unknown;
}

}  // namespace

std::optional<Hl7Ack> parseAck(std::string_view message, std::string* error) {
    const auto m = parseHl7(message, error);
    if (!m) {
        return std::nullopt;
    }
    const Hl7Segment& msh = m->segments.front();
    const auto type = m->value(msh, 9, 1);
    if (!type.empty() && type != "ACK") {
        hl7SetError(error, kHl7NotAck);
        return std::nullopt;
    }
    const Hl7Segment* msa = m->find("MSA");
    if (!msa) {
        hl7SetError(error, kHl7NoMsa);
        return std::nullopt;
    }
    Hl7Ack ack;
    ack.code = m->value(*msa, 1);
    if (!hl7KnownAckCode(ack.code)) {
        std::string shown = ack.code;
        hl7CutUtf8(shown, 20);
        hl7SetError(error, std::string(kHl7BadAckCode) + ": " + shown);
        return std::nullopt;
    }
    ack.controlId = m->value(*msa, 2);
    ack.text = m->value(*msa, 3);
    if (ack.text.empty()) {
        for (const auto& s : m->segments) {
            if (s.name() != "ERR" || ack.text.size() > kHl7MaxAckText) {
                continue;
            }
            const auto text = hl7ErrText(*m, s);
            if (!text.empty()) {
                ack.text += (ack.text.empty() ? "" : "; ") + text;
            }
        }
    }
    hl7CutUtf8(ack.text, kHl7MaxAckText);
    return ack;
}

std::optional<LisPatient> parseRspK22(std::string_view message, std::string_view expectedId,
                                      std::string* error) {
    const auto m = parseHl7(message, error);
    if (!m) {
        return std::nullopt;
    }
    if (const Hl7Segment* msa = m->find("MSA")) {
        const auto code = m->value(*msa, 1);
        if (code != "AA" && code != "CA") {
            auto text = m->value(*msa, 3);
            hl7CutUtf8(text, kHl7MaxAckText);
            hl7SetError(error, std::string(kHl7QueryRejected) + (text.empty() ? "" : ": " + text));
            return std::nullopt;
        }
    }
    if (const Hl7Segment* qak = m->find("QAK")) {
        const auto status = m->value(*qak, 2);
        if (status == "NF") {
            hl7SetError(error, kHl7PatientNotFound);
            return std::nullopt;
        }
        if (status == "AE" || status == "AR") {
            hl7SetError(error, kHl7QueryRejected);
            return std::nullopt;
        }
    }
    bool anyPid = false;
    for (const auto& s : m->segments) {
        if (s.name() != "PID") {
            continue;
        }
        anyPid = true;
        const auto ids = m->repetitions(s, 3);
        const bool match = std::any_of(
            ids.begin(), ids.end(), [&](std::string_view raw) { return m->component(raw, 1) == expectedId; });
        if (!match) {
            continue;
        }
        LisPatient p;
        p.id = std::string(expectedId);
        p.surname = m->value(s, 5, 1, 1);
        p.name = m->value(s, 5, 2);
        p.patronymic = m->value(s, 5, 3);
        p.birthDate = hl7ParseDate(m->value(s, 7, 1));
        p.sex = hl7ParseSex(m->value(s, 8, 1));
        return p;
    }
    hl7SetError(error, anyPid ? kHl7AnotherPatient : kHl7PatientNotFound);
    return std::nullopt;
}

}  // namespace torvel::lis
