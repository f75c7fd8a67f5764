#include "reports/report_layout.h"

#include <QFontInfo>
#include <QFontMetricsF>

#include <algorithm>

namespace torvel::reports {

namespace {

constexpr qreal kMarginMm = 10;
// The table's type: as large as this where it fits, never smaller than the floor.
constexpr qreal kLargestPoints = 7;
constexpr qreal kFloorPoints = 5;
constexpr qreal kPointsStep = 0.25;
// A cell's padding and borders, with a pixel to spare.
constexpr qreal kCellExtra = 8;
// Measured widths are taken this much wider: the document lays text out by the font's design
// metrics, which run a little wider than the hinted ones measured here.
constexpr qreal kSlack = 1.06;
// The table's own border around its cells.
constexpr qreal kTableExtra = 4;
// A shortened surname keeps at least this many letters.
constexpr int kSurnameLetters = 6;

qreal textWidth(const QFontMetricsF& metrics, const QString& text) {
    return metrics.horizontalAdvance(text) * kSlack + 1;
}

qreal widest(const QFontMetricsF& metrics, const QStringList& texts) {
    qreal w = 0;
    for (const QString& t : texts) {
        w = std::max(w, textWidth(metrics, t));
    }
    return w;
}

// The width of `text` broken into two lines at the space that makes the longer of them shortest.
qreal twoLineWidth(const QFontMetricsF& metrics, const QString& text) {
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    qreal best = textWidth(metrics, text);
    for (qsizetype i = 1; i < words.size(); ++i) {
        best = std::min(best, std::max(textWidth(metrics, words.mid(0, i).join(QLatin1Char(' '))),
                                       textWidth(metrics, words.mid(i).join(QLatin1Char(' ')))));
    }
    return best;
}

}  // namespace

qreal documentDpi() {
    // The document turns points into pixels as a font does without a paint device.
    QFont probe = reportFont(72);
    return QFontInfo(probe).pixelSize();
}

PageBox pageBox(const QSizeF& points) {
    const qreal dpi = documentDpi();
    return {points * dpi / 72, kMarginMm / 25.4 * dpi};
}

QFont reportFont(qreal points, bool bold) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    // Unhinted, as the document lays it out: widths in fractions of a pixel, true to every size.
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

QString fitText(const QString& text, const QFont& font, qreal width) {
    const QFontMetricsF metrics(font);
    if (textWidth(metrics, text) <= width) {
        return text;
    }
    return metrics.elidedText(text, Qt::ElideRight, (width - 1) / kSlack);
}

QString fitGivenNames(const QString& name, const QString& patronymic, const QFont& font, qreal width) {
    const QString full = QStringList{name, patronymic}.join(QLatin1Char(' ')).simplified();
    if (textWidth(QFontMetricsF(font), full) <= width) {
        return full;
    }
    QStringList initials;
    for (const QString& part : {name.trimmed(), patronymic.trimmed()}) {
        if (!part.isEmpty()) {
            initials << part.left(1) + QLatin1Char('.');
        }
    }
    return fitText(initials.join(QLatin1Char(' ')), font, width);
}

qreal TableFit::studyText() const {
    return study - kCellExtra;
}

TableFit fitTable(const TableTexts& texts, qreal bodyWidth) {
    // Row titles break after spaces and hyphens.
    QStringList words;
    for (const QString& name : texts.rowNames) {
        for (const QString& word : name.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            QStringList parts = word.split(QLatin1Char('-'));
            for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
                parts[i] += QLatin1Char('-');
            }
            words << parts;
        }
    }
    QStringList surnames;
    for (const QString& s : texts.surnames) {
        surnames << (s.size() > kSurnameLetters ? s.left(kSurnameLetters) + QChar(0x2026) : s);
    }
    QStringList normLines{QStringLiteral("Нормы")}, normParts{QStringLiteral("Нормы")};
    for (qsizetype i = 0; i < texts.normMins.size() && i < texts.normMaxes.size(); ++i) {
        normParts << QStringLiteral("(%1...").arg(texts.normMins[i]) << texts.normMaxes[i] + QLatin1Char(')');
        normLines << normParts[normParts.size() - 2] + normParts.back();
    }
    QStringList valueParts;
    for (const QString& v : texts.values) {
        valueParts << v.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    }
    const qreal rule = widest(QFontMetricsF(reportFont(texts.rulePoints)), {penRule()});
    bodyWidth -= kTableExtra;
    // At each type size, from the largest: everything in one line; the norms in two; the units of the
    // values under their numbers. The first that fits is taken.
    struct Option {
        bool normOnTwoLines, unitsUnder;
    };
    constexpr Option kOptions[] = {{false, false}, {true, false}, {true, true}};
    TableFit fit;
    for (qreal points = kLargestPoints; points >= kFloorPoints - 1e-9; points -= kPointsStep) {
        const QFontMetricsF metrics(reportFont(points));
        const QFontMetricsF head(reportFont(points, true));  // the column heads are bold
        const qreal designation = widest(head, texts.designations) + kCellExtra;
        const qreal rowNameLeast = widest(metrics, words) + kCellExtra;
        qreal rowNameTwoLines = rowNameLeast;
        for (const QString& name : texts.rowNames) {
            rowNameTwoLines = std::max(rowNameTwoLines, twoLineWidth(metrics, name) + kCellExtra);
        }
        const qreal names =
            std::max(widest(head, texts.surnames), widest(head, texts.givenNames)) + kCellExtra;
        for (const Option& option : kOptions) {
            const qreal norm = widest(metrics, option.normOnTwoLines ? normParts : normLines) + kCellExtra;
            const qreal study =
                std::max({widest(metrics, option.unitsUnder ? valueParts : texts.values),
                          widest(metrics, texts.studyTexts), widest(metrics, surnames), rule}) +
                kCellExtra;
            fit = {points,
                   option.normOnTwoLines,
                   option.unitsUnder,
                   static_cast<int>(std::ceil(designation)),
                   static_cast<int>(std::ceil(norm)),
                   static_cast<int>(std::ceil(study))};
            const qreal fixed = designation + norm + texts.studies * study;
            if (fixed + rowNameLeast <= bodyWidth) {
                // Room to spare goes first to the row titles, up to two lines each, then to the studies
                // until their names stand whole; the row titles take the rest.
                const qreal spare = bodyWidth - fixed - std::min(rowNameTwoLines, bodyWidth - fixed);
                fit.study +=
                    static_cast<int>(std::clamp(names - study, 0.0, spare / std::max(1, texts.studies)));
                return fit;
            }
        }
    }
    return fit;
}

QString penRule() {
    return QString(4, QChar(0x2501));
}

}  // namespace torvel::reports
