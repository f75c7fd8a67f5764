#include "session/lis_study_source.h"

#include "db/classifier.h"
#include "db/norms.h"
#include "db/patients.h"
#include "db/studies.h"
#include "lis/study_results.h"

namespace torvel::session {

lis::DateTime lisDateTime(const QDateTime& t) {
    const QDate d = t.date();
    const QTime h = t.time();
    return {{d.year(), d.month(), d.day()}, h.hour(), h.minute(), h.second()};
}

std::optional<lis::LisStudy> loadLisStudy(const db::Database& database, qint64 studyId, int version,
                                          bool correction, const QString& messageId,
                                          const NamesTable& names) {
    const auto study = db::StudyRepository(database).get(studyId);
    if (!study) {
        return std::nullopt;
    }
    lis::LisStudy s;
    s.studyId = studyId;
    s.version = version;
    s.correction = correction;
    s.messageId = messageId.toStdString();
    s.start = lisDateTime(study->DATAI);
    if (study->KP) {
        s.period = db::periodText(database, *study->KP).toStdString();
    }
    // Ten samples a minute, two bytes a sample.
    s.durationMinutes = static_cast<double>(study->LABDATA.value_or(QByteArray()).size() / 2) / 10.0;

    std::optional<NormIntervals> intervals;
    if (const auto patient = db::PatientRepository(database).get(study->NN)) {
        s.patient.id = patient->NIB.toStdString();
        s.patient.surname = patient->F.toStdString();
        s.patient.name = patient->I.toStdString();
        s.patient.patronymic = patient->O.toStdString();
        if (patient->DATAR.isValid()) {
            const QDate born = patient->DATAR.date();
            s.patient.birthDate = lis::Date{born.year(), born.month(), born.day()};
        }
        s.patient.sex = patient->SEX ? lis::Sex::Male : lis::Sex::Female;
        // The norm row the study list and the report judge the study by.
        if (const auto row = db::NormRepository(database).forPatient(*patient, study->DATAI)) {
            intervals.emplace();
            intervals->min = row->min;
            intervals->max = row->max;
        }
    }
    s.results = lis::makeResults(study->D, names, intervals ? &*intervals : nullptr);
    return s;
}

}  // namespace torvel::session
