// Recalculating the indicators of stored studies with the current settings.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include "core/indicator_settings.h"

namespace torvel::db {

class Database;

struct RecalcResult {
    int recalculated = 0;
    int withoutSamples = 0;  // left untouched
    QStringList notes;       // one line per study left untouched or cut
};

// Recalculates one study (`id`) or all of them. The pass runs over exactly the
// stored samples (times i / 10); a field is written when the pass shows it or
// the row already held a value (the stored-study grid shows those before the
// pass), always with the pass's value; a value whose point the pass does not
// reach (see pointReached) is left empty. Studies without samples are reported and
// left as they are; a curve longer than the buffers is cut and noted. A study whose
// values change and that was queued for the LIS before gets a correction queued in
// the transaction that writes it.
RecalcResult recalcStudies(const Database& db, const IndicatorSettings& settings,
                           std::optional<qint64> id = {},
                           const std::function<void(int done, int total)>& progress = {});

}  // namespace torvel::db
