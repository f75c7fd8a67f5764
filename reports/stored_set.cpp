#include "reports/stored_set.h"

#include "core/norm_rules.h"
#include "core/number_text.h"
#include "core/study_record.h"
#include "db/studies.h"

namespace torvel::reports {

QString StoredSet::title() const {
    const QString base = QStringLiteral("График исследования пациента");
    return patients.isEmpty()
               ? base
               : base + QStringLiteral(" - [") + patients.join(QStringLiteral(", ")) + QLatin1Char(']');
}

StoredSet loadStoredSet(const db::Database& database, const QList<qint64>& ids,
                        const std::optional<db::Patient>& current, const NamesTable& names, char sep) {
    StoredSet set;
    if (current) {
        set.norm = db::NormRepository(database).forPatient(*current, db::nowLocal());
    }
    for (int k = 1; k <= kSlotCount && set.norm; ++k) {
        const auto i = static_cast<std::size_t>(k - 1);
        set.normRanges[i] = QString::fromStdString(normRangeText(set.norm->min[i], set.norm->max[i], sep));
    }
    const db::StudyRepository studies(database);
    const db::PatientRepository patients(database);
    for (const qint64 id : ids) {
        if (static_cast<int>(set.studies.size()) >= kMaxShownStudies) {
            break;
        }
        const auto study = studies.get(id);
        if (!study) {
            continue;
        }
        const auto patient = patients.get(study->NN).value_or(db::Patient{});
        StoredStudyView v;
        v.id = id;
        v.surname = patient.F;
        v.name = patient.I;
        v.patronymic = patient.O;
        v.fullName = QStringList{patient.F, patient.I, patient.O}.join(QLatin1Char(' ')).simplified();
        v.date = study->DATAI.toString(QStringLiteral("dd.MM.yyyy"));
        v.time = study->DATAI.toString(QStringLiteral("hh:mm:ss"));
        const QByteArray blob = study->LABDATA.value_or(QByteArray());
        v.samples = decodeCurve({reinterpret_cast<const std::uint8_t*>(blob.constData()),
                                 static_cast<std::size_t>(blob.size())})
                        .samples;
        v.values = study->D;
        for (int k = 1; k <= kSlotCount; ++k) {
            const auto i = static_cast<std::size_t>(k - 1);
            if (const auto& d = study->D[i]) {
                v.texts[i] = QString::fromStdString(formatWithPattern(*d, names.row(k).format, sep));
                v.red[i] = set.norm && outOfNorm(*d, set.norm->min[i], set.norm->max[i]);
            }
        }
        if (!set.patients.contains(v.fullName)) {
            set.patients << v.fullName;
        }
        set.studies.push_back(std::move(v));
    }
    return set;
}

}  // namespace torvel::reports
