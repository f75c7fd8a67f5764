#include "core/curve_file.h"

#include <charconv>

#include "core/safe_file.h"
#include "core/text_escape.h"

namespace torvel {

namespace {

std::string_view trim(std::string_view s) {
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; };
    while (!s.empty() && isSpace(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && isSpace(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

}  // namespace

CurveFileResult parseCurveText(std::string_view text) {
    CurveFileResult result;
    std::size_t lineNo = 0;
    std::size_t total = 0;
    while (!text.empty()) {
        const auto eol = text.find('\n');
        const std::string_view raw = text.substr(0, eol);
        text = eol == std::string_view::npos ? std::string_view{} : text.substr(eol + 1);
        ++lineNo;
        const std::string_view line = trim(raw);
        if (line.empty()) {
            continue;
        }
        long value = -1;
        const auto [ptr, ec] = std::from_chars(line.data(), line.data() + line.size(), value);
        if (ec != std::errc() || ptr != line.data() + line.size() || value < 0 || value > 65535) {
            result.error = "Строка " + std::to_string(lineNo) +
                           ": ожидается целое число от 0 до 65535, а не \"" + printableText(line) + "\"";
            result.curve = {};
            return result;
        }
        ++total;
        if (result.curve.samples.size() < static_cast<std::size_t>(kMaxSamples)) {
            result.curve.samples.push_back(static_cast<std::uint16_t>(value));
        }
    }
    result.curve.storedCount = total;
    result.curve.truncated = total > result.curve.samples.size();
    return result;
}

CurveFileResult readCurveFile(const std::filesystem::path& file) {
    CurveFileResult result;
    FileRead read = readFileLimited(file, kMaxCurveFileBytes, FileKinds::AnyButFolders);
    if (!read.ok()) {
        result.error = std::move(read.error);
        return result;
    }
    const std::string& bytes = read.bytes;
    if (file.extension() == ".bin") {
        const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
        result.curve = decodeCurve({data, bytes.size()});
        return result;
    }
    return parseCurveText(bytes);
}

}  // namespace torvel
