// A queued version of a study as the LIS receives it, read from the database as it is stored
// now: the patient, the study and its results against the patient's norm row of the study's day.
#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

#include "core/names_table.h"
#include "lis/lis_study.h"

namespace torvel::db {
class Database;
}

namespace torvel::session {

// Nothing when the study's row is gone. `correction`: an earlier version of it reached the LIS.
// Throws DbError.
[[nodiscard]] std::optional<lis::LisStudy> loadLisStudy(const db::Database& database, qint64 studyId,
                                                        int version, bool correction,
                                                        const QString& messageId, const NamesTable& names);

[[nodiscard]] lis::DateTime lisDateTime(const QDateTime& t);

}  // namespace torvel::session
