// Pens as the settings file keeps them (width, colour value with red in the low
// byte, style code 1..6) and the editors a user changes them with.
#pragma once

#include <QColor>
#include <QDialog>
#include <QPen>

#include <optional>
#include <string>
#include <vector>

#include "core/conf_settings.h"
#include "core/stored_pen.h"

class QComboBox;
class QPushButton;
class QSpinBox;

namespace torvel::charts {

[[nodiscard]] QColor colourOf(long long value);
[[nodiscard]] long long colourValue(const QColor& colour);
// Codes 1 solid, 2 dash, 3 dot, 4 dash-dot, 5 dash-dot-dot, 6 small dots; others solid.
[[nodiscard]] Qt::PenStyle penStyleOf(long long code);
[[nodiscard]] int penStyleCode(Qt::PenStyle style);

using torvel::StoredPen;
[[nodiscard]] QPen penOf(const StoredPen& stored);
[[nodiscard]] StoredPen storedPen(const QPen& pen);
// The pen the settings keep as `<series>_Pen_Width`, `_Pen_Color` and `_Pen_Style` in `section`.
[[nodiscard]] QPen settingsPen(const ConfSettings& conf, const std::string& section,
                               const std::string& series);
void setSettingsPen(ConfSettings& conf, const std::string& section, const std::string& series,
                    const QPen& pen);

// Whether two line colours are told apart at a glance on the white chart (their distance in CIELAB).
[[nodiscard]] bool coloursDiffer(const QColor& a, const QColor& b);
// `pen` when its colour differs from `other`'s; otherwise the same pen in the first of a few plain
// colours that does.
[[nodiscard]] QPen penApartFrom(const QPen& pen, const QPen& other);
// `pen` when its colour differs from each of `others`'; otherwise the same pen in the first of a few
// plain colours that differs from them all (or, when none does, in the one least like any of them).
[[nodiscard]] QPen penApartFrom(const QPen& pen, const std::vector<QPen>& others);

// "Цвет и тип линии": width, colour and style of one pen.
class PenDialog : public QDialog {
  public:
    PenDialog(const QPen& pen, const QString& caption, QWidget* parent = nullptr);
    [[nodiscard]] QPen pen() const;
    // The colour button (tests choose a colour without the colour dialog).
    void setColour(const QColor& colour);

  private:
    QSpinBox* width_;
    QComboBox* style_;
    QPushButton* colourButton_;
    QColor colour_;
};

// Asks for a pen; nothing when the user cancels.
[[nodiscard]] std::optional<QPen> editPen(const QPen& pen, const QString& caption, QWidget* parent);
// "Цвет точек": the system's colour choice; nothing when cancelled.
[[nodiscard]] std::optional<QColor> editColour(const QColor& colour, const QString& caption, QWidget* parent);

}  // namespace torvel::charts
