#include "core/study_record.h"

#include <algorithm>

namespace torvel {

double storedSampleTime(int i) {
    // Evaluated in extended precision and rounded on assignment, as every time is.
    return static_cast<double>(static_cast<long double>(i) / 10.0L);
}

double liveSampleTime(int i) {
    return storedSampleTime(std::max(i, 1));
}

void appendSample(Blob& blob, long long value) {
    const auto v = static_cast<std::uint16_t>(static_cast<unsigned long long>(value) & 0xFFFFu);
    blob.push_back(static_cast<std::uint8_t>(v & 0xFFu));
    blob.push_back(static_cast<std::uint8_t>(v >> 8));
}

DecodedCurve decodeCurve(std::span<const std::uint8_t> blob) {
    DecodedCurve curve;
    curve.storedCount = blob.size() / 2;
    const std::size_t kept = std::min<std::size_t>(curve.storedCount, kMaxSamples);
    curve.truncated = kept < curve.storedCount;
    curve.samples.reserve(kept);
    for (std::size_t i = 0; i < kept; ++i) {
        curve.samples.push_back(static_cast<std::uint16_t>(blob[2 * i] | (blob[2 * i + 1] << 8)));
    }
    return curve;
}

Blob encodeCurve(std::span<const std::uint16_t> samples) {
    Blob blob;
    blob.reserve(samples.size() * 2);
    for (const auto s : samples) {
        appendSample(blob, s);
    }
    return blob;
}

void fillRecalcBuffers(const DecodedCurve& curve, CurveBuffers& buffers) {
    const int count = static_cast<int>(std::min<std::size_t>(curve.samples.size(), kMaxSamples));
    for (int i = 0; i < count; ++i) {
        buffers.time[i] = storedSampleTime(i);
        buffers.data[i] = curve.samples[i];
    }
    buffers.IndexMassiv = count;
}

std::string durationText(std::size_t blobBytes) {
    return std::to_string(blobBytes / 20) + "," + std::to_string((blobBytes / 2) % 10) + " мин";
}

}  // namespace torvel
