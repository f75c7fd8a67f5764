// Whole-database copies between back-ends: a server database into a SQLite
// file (a portable snapshot) and a SQLite file into a server database (a move).
#pragma once

#include <functional>

namespace torvel::db {

class Database;

// Rows copied, rows in all.
using CopyProgress = std::function<void(long long done, long long total)>;

// Replaces every row of our tables in `to` with the rows of `from`, keeping the
// numbers of patients and studies and the order of the other tables' rows, so
// that the copy reads exactly as the original. Runs inside the caller's
// transactions: a consistent read of `from`, one write of `to`. `from` may be of
// an older schema version (opened read-only). The LIS queue goes with the rows
// (a file copy takes it as well): the versions and message ids of the studies it
// names stay theirs, so a moved database never reuses an id the LIS has seen, and
// what was waiting is still sent. Throws DbError.
void copyAllRows(const Database& from, const Database& to, const CopyProgress& progress = {});

// Inside the caller's write transaction on a server: no other workstation adds,
// changes or removes patients or studies until it ends (so that what was found
// empty is still empty when the copy writes). A file's writer is alone anyway.
void lockPatientsAndStudies(const Database& db);

}  // namespace torvel::db
