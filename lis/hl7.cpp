#include "lis/hl7.h"
#include "lis/lis_study.h"

#include <cctype>

#include "lis/hl7_texts.h"

namespace torvel::lis {

namespace {

bool hl7Special(char c, const Hl7Delimiters& d) {
    return c == d.field || c == d.component || c == d.repetition || c == d.escape || c == d.subcomponent ||
           c == '\r' || c == '\n';
}

// What an escape sequence (the text between the two escape characters) stands for; nothing when
// it is none we know, so that the caller keeps it as it came.
std::optional<std::string> hl7EscapeMeaning(std::string_view seq, const Hl7Delimiters& d) {
    if (seq.size() == 1) {
        switch (seq[0]) {
            case 'F':
                return std::string(1, d.field);
            case 'S':
                return std::string(1, d.component);
            case 'R':
                return std::string(1, d.repetition);
            case 'E':
                return std::string(1, d.escape);
            case 'T':
                return std::string(1, d.subcomponent);
            case 'H':
            case 'N':
                return std::string();  // highlighting on/off: no text of its own
            default:
                return std::nullopt;
        }
    }
    if (seq == ".br") {
        return std::string("\n");
    }
    if (seq.size() >= 3 && seq[0] == 'X' && seq.size() % 2 == 1) {
        std::string bytes;
        for (std::size_t i = 1; i < seq.size(); i += 2) {
            const int hi = hexDigitValue(seq[i]);
            const int lo = hexDigitValue(seq[i + 1]);
            if (hi < 0 || lo < 0) {
                return std::nullopt;
            }
            bytes += static_cast<char>(hi * 16 + lo);
        }
        return bytes;
    }
    if (!seq.empty() && seq[0] == '.') {
        return std::string();  // other formatting commands
    }
    return std::nullopt;
}

bool hl7DelimiterUsable(char c) {
    const auto u = static_cast<unsigned char>(c);
    return !std::isalnum(u) && c != '\r' && c != '\n' && c != ' ' && c != '\0';
}

std::string_view hl7NthPart(std::string_view text, char sep, std::size_t n) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const auto at = text.find(sep, start);
        if (at == std::string_view::npos) {
            return {};
        }
        start = at + 1;
    }
    const auto end = text.find(sep, start);
    return text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

void hl7PutDigits(std::string& out, int value, int width) {
    char buf[8];
    if (value < 0) {
        value = 0;
    }
    for (int i = width - 1; i >= 0; --i) {
        buf[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    out.append(buf, static_cast<std::size_t>(width));
}

}  // namespace

void appendHl7Escaped(std::string& out, std::string_view value, const Hl7Delimiters& d) {
    std::size_t plain = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (!hl7Special(c, d)) {
            continue;
        }
        out.append(value.substr(plain, i - plain));
        plain = i + 1;
        out += d.escape;
        if (c == d.field) {
            out += 'F';
        } else if (c == d.component) {
            out += 'S';
        } else if (c == d.repetition) {
            out += 'R';
        } else if (c == d.escape) {
            out += 'E';
        } else if (c == d.subcomponent) {
            out += 'T';
        } else {
            out += c == '\r' ? "X0D" : "X0A";
        }
        out += d.escape;
    }
    out.append(value.substr(plain));
}

std::string hl7Escape(std::string_view value, const Hl7Delimiters& d) {
    std::string out;
    out.reserve(value.size());
    appendHl7Escaped(out, value, d);
    return out;
}

std::string hl7Unescape(std::string_view value, const Hl7Delimiters& d) {
    std::string out;
    out.reserve(value.size());
    std::size_t i = 0;
    while (i < value.size()) {
        const auto open = value.find(d.escape, i);
        if (open == std::string_view::npos) {
            break;
        }
        const auto close = value.find(d.escape, open + 1);
        if (close == std::string_view::npos) {
            break;  // an unterminated escape stays as it came
        }
        out.append(value.substr(i, open - i));
        if (auto meaning = hl7EscapeMeaning(value.substr(open + 1, close - open - 1), d)) {
            out += *meaning;
            i = close + 1;
        } else {
            out += d.escape;  // not an escape we know: keep it, and look again from its end
            i = open + 1;
        }
    }
    out.append(value.substr(std::min(i, value.size())));
    return out;
}

const Hl7Segment* Hl7Message::find(std::string_view name, std::size_t from) const {
    for (std::size_t i = from; i < segments.size(); ++i) {
        if (segments[i].name() == name) {
            return &segments[i];
        }
    }
    return nullptr;
}

std::string_view Hl7Message::raw(const Hl7Segment& s, std::size_t field) const {
    return field < s.fields.size() ? std::string_view(s.fields[field]) : std::string_view{};
}

std::vector<std::string_view> Hl7Message::repetitions(const Hl7Segment& s, std::size_t field) const {
    std::vector<std::string_view> out;
    std::string_view rest = raw(s, field);
    while (true) {
        const auto at = rest.find(delimiters.repetition);
        out.push_back(rest.substr(0, at));
        if (at == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(at + 1);
    }
    return out;
}

std::string Hl7Message::component(std::string_view raw, std::size_t component,
                                  std::size_t subcomponent) const {
    std::string_view part = raw;
    if (component > 0) {
        part = hl7NthPart(part, delimiters.component, component - 1);
        if (subcomponent > 0) {
            part = hl7NthPart(part, delimiters.subcomponent, subcomponent - 1);
        }
    }
    return hl7Unescape(part, delimiters);
}

std::string Hl7Message::value(const Hl7Segment& s, std::size_t field, std::size_t component,
                              std::size_t subcomponent, std::size_t repetition) const {
    return this->component(hl7NthPart(raw(s, field), delimiters.repetition, repetition), component,
                           subcomponent);
}

std::optional<Hl7Message> parseHl7(std::string_view text, std::string* error) {
    const auto fail = [error](const char* why) -> std::optional<Hl7Message> {
        if (error) {
            *error = why;
        }
        return std::nullopt;
    };
    if (text.size() > kHl7MaxMessage) {
        return fail(kHl7TooLong);
    }
    const auto begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string_view::npos) {
        return fail(kHl7Empty);
    }
    text.remove_prefix(begin);
    if (text.size() < 8 || text.substr(0, 3) != "MSH") {
        return fail(kHl7NoMsh);
    }
    Hl7Message m;
    auto& d = m.delimiters;
    d.field = text[3];
    d.component = text[4];
    d.repetition = text[5];
    d.escape = text[6];
    d.subcomponent = text[7];
    const char all[] = {d.field, d.component, d.repetition, d.escape, d.subcomponent};
    for (std::size_t i = 0; i < 5; ++i) {
        for (std::size_t j = i + 1; j < 5; ++j) {
            if (all[i] == all[j]) {
                return fail(kHl7BadDelimiters);
            }
        }
        if (!hl7DelimiterUsable(all[i])) {
            return fail(kHl7BadDelimiters);
        }
    }
    std::size_t at = 0;
    while (at < text.size() && m.segments.size() < kHl7MaxSegments) {
        auto end = text.find_first_of("\r\n", at);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        if (line.empty()) {
            continue;
        }
        Hl7Segment seg;
        const bool msh = line.substr(0, 3) == "MSH" && line.size() > 3 && line[3] == d.field;
        while (seg.fields.size() < kHl7MaxFields) {
            const auto sep = line.find(d.field);
            seg.fields.emplace_back(line.substr(0, sep));
            if (msh && seg.fields.size() == 1) {
                seg.fields.emplace_back(1, d.field);  // MSH-1 is the separator itself
            }
            if (sep == std::string_view::npos) {
                break;
            }
            line.remove_prefix(sep + 1);
        }
        m.segments.push_back(std::move(seg));
    }
    return m;
}

std::string hl7Date(const Date& d) {
    std::string out;
    out.reserve(8);
    hl7PutDigits(out, d.year, 4);
    hl7PutDigits(out, d.month, 2);
    hl7PutDigits(out, d.day, 2);
    return out;
}

std::string hl7Time(const DateTime& t) {
    std::string out = hl7Date(t.date);
    hl7PutDigits(out, t.hour, 2);
    hl7PutDigits(out, t.minute, 2);
    hl7PutDigits(out, t.second, 2);
    return out;
}

}  // namespace torvel::lis
