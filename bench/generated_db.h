// A generated database of many patients and studies, shared by the benchmarks.
#pragma once

#include <QByteArray>
#include <QString>

#include <random>

#include "core/indicators.h"
#include "db/database.h"

namespace torvel::bench {

// A whole number from the environment, at least 1; `fallback` when unset.
long envCount(const char* name, long fallback);
// A clotting curve of `samples` samples: flat start, exponential rise, slow fall, a little noise.
QByteArray makeCurve(std::mt19937& rng, int samples);
// The fields a stored pass over the curve gives.
IndicatorFields indicatorsOf(const QByteArray& blob);
// Fills a database with `patients` patients and `studies` studies, spread evenly.
// With a `mirrorSeed`, every tenth patient repeats, in order, the patients that
// a generation with that seed made (names, birth date: the same patient).
void generate(const db::Database& db, long patients, long studies, unsigned seed, unsigned mirrorSeed = 0);

inline constexpr unsigned kTargetSeed = 42;

}  // namespace torvel::bench
