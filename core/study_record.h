// The study record: curve buffers, the curve blob and the duration text.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace torvel {

// A curve holds at most 1001 samples (indices 0..1000, 100 minutes).
inline constexpr int kMaxSamples = 1001;

using TA = std::array<double, kMaxSamples>;  // sample times, minutes
using DA = std::array<double, kMaxSamples>;  // sample values, integers held as double

// One buffer pair with its counter. For a live pair the counter is the index
// of the next sample; for the recalculation pair it is the number of samples.
struct CurveBuffers {
    TA time{};
    DA data{};
    int IndexMassiv = 0;

    void clear() { IndexMassiv = 0; }
};

// Time of element i of a loaded (stored) curve: i / 10 minutes.
[[nodiscard]] double storedSampleTime(int i);
// Time the acquisition gives element i of a live curve: elements 0 and 1 both
// carry 0.1, element i >= 1 carries i / 10.
[[nodiscard]] double liveSampleTime(int i);

// Curve blob (LABDATA / LABDATANORM): two bytes per sample, little-endian, no header.
using Blob = std::vector<std::uint8_t>;

// Appends one sample; values that do not fit 16 bits keep their low 16 bits.
void appendSample(Blob& blob, long long value);

struct DecodedCurve {
    std::vector<std::uint16_t> samples;
    // The blob held more than kMaxSamples samples; only the first kMaxSamples were kept.
    bool truncated = false;
    // Samples the blob held in all (blob size div 2), before any truncation.
    std::size_t storedCount = 0;
};

// Reads a blob: size div 2 samples, an odd last byte ignored, at most kMaxSamples kept.
[[nodiscard]] DecodedCurve decodeCurve(std::span<const std::uint8_t> blob);

// Encodes whole samples into a blob.
[[nodiscard]] Blob encodeCurve(std::span<const std::uint16_t> samples);

// Fills the recalculation pair from a decoded curve: time i / 10, value sample i,
// counter = number of samples.
void fillRecalcBuffers(const DecodedCurve& curve, CurveBuffers& buffers);

// Duration text of a blob of `blobBytes` bytes: whole minutes, a literal comma,
// tenths and " мин" (the comma does not follow the locale).
[[nodiscard]] std::string durationText(std::size_t blobBytes);

}  // namespace torvel
