// The stored studies shown together (on "Графики" and in its printed report), as
// read from the database: each study's curve, its indicator texts in the names
// table's display formats and which of them lie outside the norm intervals of its
// own patient's norm row (the age group on the study's date, the sex).
#pragma once

#include <QFontMetricsF>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/indicators.h"
#include "core/names_table.h"
#include "db/database.h"
#include "db/norms.h"
#include "db/patients.h"

namespace torvel::reports {

struct StoredStudyView {
    qint64 id = 0;
    QString surname, name, patronymic;
    QString fullName;                    // "F I O", single-spaced
    QString date;                        // dd.MM.yyyy
    QString time;                        // hh:mm:ss
    std::vector<std::uint16_t> samples;  // at i / 10 minutes
    IndicatorFields values{};            // D01..D20
    std::array<QString, kSlotCount> texts;
    std::array<bool, kSlotCount> red{};
    std::optional<db::NormRow> norm;  // its patient's, judging it
};

struct StoredSet {
    std::vector<StoredStudyView> studies;  // at most 50, in the order shown
    std::optional<db::NormRow> norm;       // the norm column's: the first study's
    std::array<QString, kSlotCount> normRanges;
    QStringList patients;  // full names, each once, in order of appearance
    // "График исследования пациента" and, with studies, " - [name, name]".
    [[nodiscard]] QString title() const;
    // The title in one line of `width`: the patients that do not fit are counted ("… и ещё 12").
    [[nodiscard]] QString title(const QFontMetricsF& metrics, qreal width) const;
};

inline constexpr int kMaxShownStudies = 50;

// Studies that no longer exist are left out.
[[nodiscard]] StoredSet loadStoredSet(const db::Database& database, const QList<qint64>& ids,
                                      const NamesTable& names, char sep);

}  // namespace torvel::reports
