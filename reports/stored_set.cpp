#include "reports/stored_set.h"

#include "core/norm_rules.h"
#include "core/number_text.h"
#include "core/study_record.h"
#include "db/studies.h"

namespace torvel::reports {

namespace {

QString titleOf(const QStringList& names) {
    const QString base = QStringLiteral("График исследования пациента");
    return names.isEmpty()
               ? base
               : base + QStringLiteral(" - [") + names.join(QStringLiteral(", ")) + QLatin1Char(']');
}

}  // namespace

QString StoredSet::title() const {
    return titleOf(patients);
}

QString StoredSet::title(const QFontMetricsF& metrics, qreal width) const {
    const auto fits = [&](const QString& text) { return metrics.horizontalAdvance(text) <= width; };
    const QString whole = title();
    if (fits(whole)) {
        return whole;
    }
    // As many names as fit, then how many are left out; the first name alone is shortened if it must be.
    const auto qty = patients.size();
    const auto withRest = [&](QStringList names) {
        const QString rest = QStringLiteral("… и ещё %1").arg(qty - names.size());
        if (names.isEmpty()) {
            return titleOf({rest});
        }
        names.back() += QLatin1Char(' ') + rest;
        return titleOf(names);
    };
    for (auto shown = qty - 1; shown >= 1; --shown) {
        const QString text = withRest(patients.mid(0, shown));
        if (fits(text)) {
            return text;
        }
    }
    // Not even one whole name: the first one shortened to what room there is.
    const QString rest = qty > 1 ? QStringLiteral(" и ещё %1").arg(qty - 1) : QString();
    const qreal room = width - metrics.horizontalAdvance(titleOf({rest}));
    if (room > metrics.horizontalAdvance(QStringLiteral("ААА…"))) {
        return titleOf({metrics.elidedText(patients.front(), Qt::ElideRight, room) + rest});
    }
    return withRest({});
}

StoredSet loadStoredSet(const db::Database& database, const QList<qint64>& ids, const NamesTable& names,
                        char sep) {
    StoredSet set;
    const db::StudyRepository studies(database);
    const db::PatientRepository patients(database);
    const db::NormRepository norms(database);
    for (const qint64 id : ids) {
        if (static_cast<int>(set.studies.size()) >= kMaxShownStudies) {
            break;
        }
        const auto study = studies.get(id);
        if (!study) {
            continue;
        }
        const auto patient = patients.get(study->NN);
        StoredStudyView v;
        // A study whose patient is gone has no norm row to be judged by.
        v.norm = patient ? norms.forPatient(*patient, study->DATAI) : std::nullopt;
        v.id = id;
        if (patient) {
            v.surname = patient->F;
            v.name = patient->I;
            v.patronymic = patient->O;
        }
        v.fullName = QStringList{v.surname, v.name, v.patronymic}.join(QLatin1Char(' ')).simplified();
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
                v.red[i] = v.norm && outOfNorm(*d, v.norm->min[i], v.norm->max[i]);
            }
        }
        if (!set.patients.contains(v.fullName)) {
            set.patients << v.fullName;
        }
        set.studies.push_back(std::move(v));
    }
    if (!set.studies.empty()) {
        set.norm = set.studies.front().norm;
    }
    for (int k = 1; k <= kSlotCount && set.norm; ++k) {
        const auto i = static_cast<std::size_t>(k - 1);
        set.normRanges[i] = QString::fromStdString(normRangeText(set.norm->min[i], set.norm->max[i], sep));
    }
    return set;
}

}  // namespace torvel::reports
