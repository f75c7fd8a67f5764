// Merging the patients and studies of another database into ours.
#pragma once

#include <QString>

#include <functional>

namespace torvel::db {

class Database;

struct MergeCounts {
    int addedPatients = 0;
    int addedStudies = 0;
    int samePatients = 0;
    int sameStudies = 0;
};

// The final message: "Добавление данных из новой базы успешно завершено!\r..."
[[nodiscard]] QString mergeMessage(const MergeCounts& c);

// Progress: patients done, patients in all.
using MergeProgress = std::function<void(int done, int total)>;

// Merges `sourceFile` into `target` in one transaction. A patient matches on F,
// I, O and DATAR (the first such patient, earlier merged ones included), a study
// on DATAI among its patient's studies. Throws SourceStructureError for a source
// that is not ours (nothing written) and DbError for a failure while copying
// (rolled back, nothing written).
MergeCounts mergeDatabase(const Database& target, const QString& sourceFile,
                          const MergeProgress& progress = {});

}  // namespace torvel::db
