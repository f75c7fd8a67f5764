#include "db/merge.h"

#include "db/database.h"
#include "db/merge_source.h"
#include "db/patients.h"
#include "db/studies.h"
#include "db/texts.h"

namespace torvel::db {

QString mergeMessage(const MergeCounts& c) {
    return QString::fromUtf8(texts::kMergeDone) + QString::fromUtf8(texts::kMergeAddedPatients) +
           QString::number(c.addedPatients) + "\r" + QString::fromUtf8(texts::kMergeAddedStudies) +
           QString::number(c.addedStudies) + "\r" + QString::fromUtf8(texts::kMergeSamePatients) +
           QString::number(c.samePatients) + "\r" + QString::fromUtf8(texts::kMergeSameStudies) +
           QString::number(c.sameStudies);
}

MergeCounts mergeDatabase(const Database& target, const QString& sourceFile, const MergeProgress& progress) {
    const auto source = openMergeSource(sourceFile);
    const int total = progress ? source->patientCount() : 0;
    const PatientRepository patients(target);
    const StudyRepository studies(target);
    MergeCounts counts;
    int done = 0;
    Database::Transaction transaction(target);
    source->forEachPatient([&](const SourcePatient& sp) {
        const Patient& p = sp.patient;
        // Checked before the first query: a server refuses a NUL with a raw syntax error.
        if (const QString e = checkPatientTexts(p); !e.isEmpty()) {
            throw DbError(e + QStringLiteral(". Ничего не добавлено."));
        }
        qint64 nn = 0;
        if (const auto match = patients.findByNameAndBirth(p.F, p.I, p.O, p.DATAR)) {
            nn = *match;
            ++counts.samePatients;
        } else {
            nn = patients.insert(p);
            ++counts.addedPatients;
        }
        for (Study s : sp.studies) {
            if (studies.holdsSame(nn, s)) {
                ++counts.sameStudies;
                continue;
            }
            s.NN = nn;
            studies.insert(s);
            ++counts.addedStudies;
        }
        if (progress) {
            progress(++done, total);
        }
    });
    transaction.commit();
    return counts;
}

}  // namespace torvel::db
