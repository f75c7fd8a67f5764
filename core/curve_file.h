// Reading a curve from a file: a text file with one sample per line, or a raw blob.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/study_record.h"

namespace torvel {

struct CurveFileResult {
    DecodedCurve curve;
    std::string error;  // empty on success; a message in Russian otherwise
};

// Parses text with one integer sample (0..65535) per line; blank lines are skipped.
[[nodiscard]] CurveFileResult parseCurveText(std::string_view text);

// A curve of 1001 samples takes a few kilobytes; anything far larger is not one.
inline constexpr std::size_t kMaxCurveFileBytes = 1024 * 1024;

// Reads FILE: "*.bin" as a raw LABDATA blob, anything else as text. A folder,
// a file over kMaxCurveFileBytes or an unreadable file is an error.
[[nodiscard]] CurveFileResult readCurveFile(const std::filesystem::path& file);

}  // namespace torvel
