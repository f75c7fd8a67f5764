#include "core/ini_file.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>

#include "core/cp1251.h"
#include "core/safe_file.h"

namespace torvel {

namespace {

bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
               return lower(x) == lower(y);
           });
}

std::string_view trim(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!s.empty() && blank(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && blank(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

// UTF-16 after its byte-order mark; nothing for an odd length or a broken surrogate pair.
std::optional<std::string> utf16ToUtf8(std::string_view bytes, bool littleEndian) {
    if (bytes.size() % 2 != 0) {
        return std::nullopt;
    }
    const auto unit = [&](std::size_t i) {
        const auto lo = static_cast<std::uint8_t>(bytes[littleEndian ? i : i + 1]);
        const auto hi = static_cast<std::uint8_t>(bytes[littleEndian ? i + 1 : i]);
        return static_cast<std::uint32_t>(hi << 8 | lo);
    };
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        std::uint32_t cp = unit(i);
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (i + 2 >= bytes.size()) {
                return std::nullopt;
            }
            const std::uint32_t low = unit(i + 2);
            if (low < 0xDC00 || low > 0xDFFF) {
                return std::nullopt;
            }
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        } else if ((cp >= 0xDC00 && cp <= 0xDFFF) || cp == 0) {
            return std::nullopt;
        }
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | cp >> 6);
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | cp >> 12);
            out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | cp >> 18);
            out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

}  // namespace

IniFile IniFile::parse(std::string_view utf8) {
    IniFile ini;
    ini.sections_.push_back({});
    if (utf8.substr(0, 3) == "\xEF\xBB\xBF") {
        utf8.remove_prefix(3);
    }
    while (!utf8.empty()) {
        const auto eol = utf8.find('\n');
        const std::string_view raw = utf8.substr(0, eol);
        utf8 = eol == std::string_view::npos ? std::string_view{} : utf8.substr(eol + 1);
        const std::string_view line = trim(raw);
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            ini.sections_.push_back({std::string(trim(line.substr(1, line.size() - 2))), {}});
            continue;
        }
        const auto eq = line.find('=');
        Line l;
        l.raw = std::string(trim(raw));
        if (!line.empty() && line.front() != ';' && line.front() != '[' && eq != std::string_view::npos &&
            !trim(line.substr(0, eq)).empty()) {
            l.key = std::string(trim(line.substr(0, eq)));
            l.value = std::string(trim(line.substr(eq + 1)));
        }
        if (!l.raw.empty()) {
            ini.sections_.back().lines.push_back(std::move(l));
        }
    }
    return ini;
}

IniFile::Read IniFile::read(const std::filesystem::path& file) {
    Read r;
    FileRead bytes = readFileLimited(file, kMaxBytes);
    if (bytes.status == FileRead::Status::Missing) {
        return r;
    }
    if (!bytes.ok()) {
        r.status = Read::Status::Unreadable;
        r.problem = std::move(bytes.error);
        return r;
    }
    r.file = decode(bytes.bytes);
    if (!r.file) {
        r.status = Read::Status::Unreadable;
        r.problem = "Файл " + file.string() + " не является текстовым файлом настроек";
        return r;
    }
    r.status = Read::Status::Ok;
    return r;
}

std::optional<IniFile> IniFile::decode(std::string_view b) {
    std::optional<std::string> text;
    if (b.substr(0, 2) == "\xFF\xFE" || b.substr(0, 2) == "\xFE\xFF") {
        text = utf16ToUtf8(b.substr(2), b[0] == '\xFF');
    } else if (b.find('\0') == std::string_view::npos) {
        text = isValidUtf8(b) ? std::string(b) : cp1251ToUtf8(b);
    }
    if (!text) {
        return std::nullopt;
    }
    return parse(*text);
}

std::optional<IniFile> IniFile::load(const std::filesystem::path& file) {
    return read(file).file;
}

const IniFile::Section* IniFile::findSection(std::string_view name) const {
    for (const auto& s : sections_) {
        if (!s.name.empty() && sameName(s.name, name)) {
            return &s;
        }
    }
    return nullptr;
}

bool IniFile::hasSection(std::string_view section) const {
    return findSection(section) != nullptr;
}

std::optional<std::string> IniFile::value(std::string_view section, std::string_view key) const {
    const Section* s = findSection(section);
    if (s == nullptr) {
        return std::nullopt;
    }
    for (const auto& l : s->lines) {
        if (!l.key.empty() && sameName(l.key, key)) {
            return l.value;
        }
    }
    return std::nullopt;
}

int IniFile::readInteger(std::string_view section, std::string_view key, int fallback,
                         bool* malformed) const {
    const auto text = value(section, key);
    if (!text) {
        return fallback;
    }
    std::string_view s = *text;
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
    }
    int v = 0;
    const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || ptr != s.data() + s.size()) {
        if (malformed != nullptr) {
            *malformed = true;
        }
        return fallback;
    }
    return v;
}

void IniFile::setValue(std::string_view section, std::string_view key, std::string_view value) {
    auto it = std::find_if(sections_.begin(), sections_.end(),
                           [&](const Section& s) { return !s.name.empty() && sameName(s.name, section); });
    if (it == sections_.end()) {
        if (sections_.empty()) {
            sections_.push_back({});
        }
        sections_.push_back({std::string(section), {}});
        it = std::prev(sections_.end());
    }
    for (auto& l : it->lines) {
        if (!l.key.empty() && sameName(l.key, key)) {
            l.value = std::string(value);
            l.raw = l.key + "=" + l.value;
            return;
        }
    }
    it->lines.push_back({std::string(key), std::string(value), std::string(key) + "=" + std::string(value)});
}

void IniFile::setInteger(std::string_view section, std::string_view key, long long value) {
    setValue(section, key, std::to_string(value));
}

std::string IniFile::text() const {
    std::string out;
    for (const auto& s : sections_) {
        if (!s.name.empty()) {
            if (!out.empty()) {
                out += "\n";
            }
            out += "[" + s.name + "]\n";
        }
        for (const auto& l : s.lines) {
            out += l.raw + "\n";
        }
    }
    return out;
}

bool IniFile::save(const std::filesystem::path& file) const {
    AtomicWrite how;
    how.programFile = true;  // the settings files are written by the program itself
    return writeFileAtomically(file, text(), how).empty();
}

}  // namespace torvel
