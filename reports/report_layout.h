// How the printed report fits its pages. The document is laid out in screen pixels (as
// QTextDocument does without a paint device) on a page of the printer's size; each page's
// table gets the largest type, down to a readable floor, at which every value, date and time
// stands on one line in fixed-width columns, and the patients' names are shortened to their
// columns instead of wrapping.
#pragma once

#include <QFont>
#include <QSizeF>
#include <QString>
#include <QStringList>

namespace torvel::reports {

// Pixels per inch of the document's units.
[[nodiscard]] qreal documentDpi();

// A page in the document's units, with the report's own margins.
struct PageBox {
    QSizeF size;
    qreal margin = 0;
    [[nodiscard]] qreal bodyWidth() const { return size.width() - 2 * margin; }
};
// The page of a printer's paint rectangle (in points).
[[nodiscard]] PageBox pageBox(const QSizeF& points);

// The report's typeface at `points`.
[[nodiscard]] QFont reportFont(qreal points, bool bold = false);
// `text` in one line of `width`, cut short with "…" when it is longer.
[[nodiscard]] QString fitText(const QString& text, const QFont& font, qreal width);
// "Имя Отчество" when it fits `width`, else the initials "И. О.".
[[nodiscard]] QString fitGivenNames(const QString& name, const QString& patronymic, const QFont& font,
                                    qreal width);

// What one page's table must hold: its row titles and each study column's texts.
struct TableTexts {
    QStringList rowNames;      // may wrap between words
    QStringList designations;  // one line, with the column's head
    QStringList normMins, normMaxes;
    QStringList values;      // "26,5 мин": one line, or the unit under the number
    QStringList studyTexts;  // dates, times, the cursor's values: one line each
    QStringList surnames;    // shortened to the column, keeping a few letters
    QStringList givenNames;  // "Имя Отчество", shortened to initials
    qreal rulePoints = 6;    // the widest pen rule's type size
    int studies = 1;
};

// The table's type size and column widths; the row-title column takes what is left of the page.
struct TableFit {
    qreal points = 7;
    bool normOnTwoLines = false;  // "(min..." over "max)"
    bool unitsUnder = false;      // "26,5" over "мин"
    int designation = 0;
    int norm = 0;
    int study = 0;
    // The width a study column's texts may use.
    [[nodiscard]] qreal studyText() const;
};

[[nodiscard]] TableFit fitTable(const TableTexts& texts, qreal bodyWidth);

// The pen rule under a study's name (its colour and width shown on paper).
[[nodiscard]] QString penRule();

}  // namespace torvel::reports
