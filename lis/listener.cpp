#include "lis/listener.h"

#include <chrono>
#include <cstdio>

#include "lis/astm.h"
#include "lis/hl7.h"
#include "lis/listener_texts.h"

namespace torvel::lis {

namespace {

namespace lt = listener_texts;

constexpr std::string_view kListenerApp = "Torvel-LIS";

std::vector<std::string_view> listenerSplit(std::string_view text, char sep) {
    std::vector<std::string_view> parts;
    std::size_t at = 0;
    while (true) {
        const auto end = text.find(sep, at);
        parts.push_back(text.substr(at, end == std::string_view::npos ? end : end - at));
        if (end == std::string_view::npos) {
            return parts;
        }
        at = end + 1;
    }
}

std::optional<Date> listenerDate(std::string_view t) {
    if (t.size() != 8 || t.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    const auto num = [t](std::size_t at, std::size_t n) { return std::stoi(std::string(t.substr(at, n))); };
    const Date d{num(0, 4), num(4, 2), num(6, 2)};
    const std::chrono::year_month_day ymd{std::chrono::year{d.year},
                                          std::chrono::month{static_cast<unsigned>(d.month)},
                                          std::chrono::day{static_cast<unsigned>(d.day)}};
    return ymd.ok() ? std::optional<Date>(d) : std::nullopt;
}

std::string listenerSexCode(Sex s) {
    return std::string(sexCode(s));
}

std::string listenerFullName(const LisPatient& p) {
    std::string out = p.surname;
    for (const auto* part : {&p.name, &p.patronymic}) {
        if (!part->empty()) {
            out += ' ' + *part;
        }
    }
    return out;
}

// An MSH segment of our replies; `type` is written as it is (with its component separators).
std::string listenerMsh(const Hl7Message& received, std::string_view type, std::string_view controlId,
                        const DateTime& now) {
    const Hl7Segment* msh = received.find("MSH");
    const auto v = [&](std::size_t field) { return msh ? received.value(*msh, field, 1) : std::string(); };
    return "MSH|^~\\&|" + hl7Escape(v(5)) + "|" + hl7Escape(v(6)) + "|" + hl7Escape(v(3)) + "|" +
           hl7Escape(v(4)) + "|" + hl7Time(now) + "||" + std::string(type) + "|" + hl7Escape(controlId) +
           "|P|2.5.1||||||UNICODE UTF-8\r";
}

}  // namespace

std::optional<std::vector<LisPatient>> parsePatientList(std::string_view text, std::string* error) {
    std::vector<LisPatient> patients;
    int number = 0;
    for (auto line : listenerSplit(text, '\n')) {
        ++number;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line.empty() || line.front() == '#') {
            continue;
        }
        const auto f = listenerSplit(line, '|');
        const auto birth = f.size() == 6 ? listenerDate(f[4]) : std::nullopt;
        if (f.size() != 6 || f[0].empty() || !birth || (f[5] != "M" && f[5] != "F")) {
            if (error) {
                char buf[200];
                std::snprintf(buf, sizeof buf, lt::kBadPatientLine, number);
                *error = buf;
            }
            return std::nullopt;
        }
        patients.push_back({std::string(f[0]), std::string(f[1]), std::string(f[2]), std::string(f[3]), birth,
                            f[5] == "M" ? Sex::Male : Sex::Female});
    }
    return patients;
}

std::string resultLine(const ReceivedResult& r) {
    std::string out =
        std::string(lt::kResult) + r.study + lt::kPatient + r.patient + ", " + r.code + " = " + r.value;
    if (!r.units.empty()) {
        out += ' ' + r.units;
    }
    out += std::string(lt::kRange) + (r.range.empty() ? lt::kNoRange : r.range);
    out += std::string(lt::kFlag) + (r.flag.empty() ? lt::kNoFlag : r.flag);
    return out;
}

ListenerState::ListenerState(std::vector<LisPatient> patients, int rejectNext)
    : patients_(std::move(patients)), rejectNext_(rejectNext) {}

std::string ListenerState::nextReplyId() {
    return "LIS" + std::to_string(++replies_);
}

bool ListenerState::acceptOnce(const std::string& messageId, ListenerReport& report) {
    if (!messageId.empty() && seen_.count(messageId) != 0) {
        report.lines.push_back(lt::kRepeat + messageId + lt::kRepeatTail);
        return false;
    }
    if (!messageId.empty()) {
        seen_.insert(messageId);
    }
    ++accepted_;
    report.accepted = true;
    return true;
}

std::string ListenerState::onHl7(std::string_view message, const DateTime& now, ListenerReport& report) {
    std::string error;
    const auto m = parseHl7(message, &error);
    if (!m) {
        report.lines.push_back(lt::kBadMessage + error);
        return encodeAck(Hl7Message{}, "AR", error, now, nextReplyId());
    }
    const Hl7Segment& msh = m->segments.front();
    const std::string type = m->value(msh, 9, 1) + "^" + m->value(msh, 9, 2);
    const std::string controlId = m->value(msh, 10);

    if (type == "QBP^Q22") {
        const Hl7Segment* qpd = m->find("QPD");
        const std::string tag = qpd ? m->value(*qpd, 2) : std::string();
        const std::string id = qpd ? m->value(*qpd, 3, 2) : std::string();
        const LisPatient* found = nullptr;
        for (const auto& p : patients_) {
            if (!id.empty() && p.id == id) {
                found = &p;
            }
        }
        std::string out = listenerMsh(*m, "RSP^K22^RSP_K21", nextReplyId(), now);
        out += "MSA|AA|" + hl7Escape(controlId) + "\r";
        out += "QAK|" + hl7Escape(tag) + "|" + (found ? "OK" : "NF") + "|Q22^Find Candidates^HL7|" +
               (found ? "1" : "0") + "\r";
        out += "QPD|Q22^Find Candidates^HL7|" + hl7Escape(tag) + "|@PID.3.1^" + hl7Escape(id) + "\r";
        if (found) {
            out += "PID|1||" + hl7Escape(found->id) + "^^^^MR||" + hl7Escape(found->surname) + "^" +
                   hl7Escape(found->name) + "^" + hl7Escape(found->patronymic) + "||" +
                   (found->birthDate ? hl7Date(*found->birthDate) : std::string()) + "|" +
                   listenerSexCode(found->sex) + "\r";
        }
        report.lines.push_back(lt::kLookup + id +
                               (found ? lt::kFound + listenerFullName(*found) : std::string(lt::kNotFound)));
        return out;
    }
    if (type != "ORU^R01") {
        report.lines.push_back(lt::kUnsupported + type);
        return encodeAck(*m, "AR", lt::kUnsupported + type, now, nextReplyId());
    }
    if (seen_.count(controlId) == 0 && rejectNext_ > 0) {
        --rejectNext_;
        report.lines.push_back(lt::kMessage + controlId + " " + lt::kRejected);
        return encodeAck(*m, "AE", lt::kRejectText, now, nextReplyId());
    }
    if (acceptOnce(controlId, report)) {
        const Hl7Segment* pid = m->find("PID");
        const Hl7Segment* obr = m->find("OBR");
        LisPatient p;
        if (pid) {
            p.id = m->value(*pid, 3, 1);
            p.surname = m->value(*pid, 5, 1);
            p.name = m->value(*pid, 5, 2);
            p.patronymic = m->value(*pid, 5, 3);
        }
        const std::string study = obr ? m->value(*obr, 3, 1) : std::string();
        report.lines.push_back(lt::kAccepted + std::string(lt::kMessage) + controlId + " (ORU^R01), " +
                               listenerFullName(p));
        for (const auto& s : m->segments) {
            if (s.name() != "OBX") {
                continue;
            }
            if (m->value(s, 2) == "ED") {
                report.lines.push_back(lt::kAttachment + m->value(s, 3, 1) + " (" + m->value(s, 5, 2) + "/" +
                                       m->value(s, 5, 3) + ")");
                continue;
            }
            report.lines.push_back(resultLine({study, p.id, m->value(s, 3, 1), m->value(s, 5), m->value(s, 6),
                                               m->value(s, 7), m->value(s, 8)}));
        }
    }
    return encodeAck(*m, "AA", {}, now, nextReplyId());
}

std::vector<std::string> ListenerState::onAstm(const std::vector<std::string>& records, const DateTime& now,
                                               ListenerReport& report) {
    astm::Delimiters d;
    std::string messageId;
    std::string study;
    LisPatient p;
    std::vector<ReceivedResult> results;
    std::optional<std::string> query;
    for (const auto& text : records) {
        const astm::Record r = astm::parseRecord(text, d);
        const std::string type = r.type();
        if (type == "H") {
            d = r.delimiters();
            messageId = r.value(3);
        } else if (type == "P") {
            p.id = r.value(3);
            p.surname = r.value(6, 1);
            p.name = r.value(6, 2);
            p.patronymic = r.value(6, 3);
        } else if (type == "O") {
            study = r.value(3);
        } else if (type == "R") {
            results.push_back({study, p.id, r.value(3, 4), r.value(4), r.value(5), r.value(6), r.value(7)});
        } else if (type == "Q") {
            query = r.value(3, 1);
        }
    }
    if (query) {
        const LisPatient* found = nullptr;
        for (const auto& known : patients_) {
            if (!query->empty() && known.id == *query) {
                found = &known;
            }
        }
        report.lines.push_back(lt::kLookup + *query +
                               (found ? lt::kFound + listenerFullName(*found) : std::string(lt::kNotFound)));
        std::vector<std::string> reply;
        reply.push_back("H|\\^&|" + astm::escape(nextReplyId()) + "||" + std::string(kListenerApp) +
                        "|||||||P|LIS2-A2|" + astm::dateTimeText(now));
        if (found) {
            reply.push_back("P|1|" + astm::escape(found->id) + "|||" + astm::escape(found->surname) + "^" +
                            astm::escape(found->name) + "^" + astm::escape(found->patronymic) + "||" +
                            (found->birthDate ? astm::dateText(*found->birthDate) : std::string()) + "|" +
                            listenerSexCode(found->sex));
        }
        reply.push_back("L|1|N");
        return reply;
    }
    if (acceptOnce(messageId, report)) {
        report.lines.push_back(lt::kAccepted + std::string(lt::kMessage) + messageId + " (ASTM), " +
                               listenerFullName(p));
        for (auto& r : results) {
            r.study = study;
            report.lines.push_back(resultLine(r));
        }
    }
    return {};
}

}  // namespace torvel::lis
