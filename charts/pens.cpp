#include "charts/pens.h"

#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>
#include <QSpinBox>

#include <algorithm>
#include <cmath>
#include <limits>

namespace torvel::charts {

namespace {

// Small dots are a dash pattern of their own.
constexpr Qt::PenStyle kStyles[] = {Qt::SolidLine,   Qt::DashLine,       Qt::DotLine,
                                    Qt::DashDotLine, Qt::DashDotDotLine, Qt::CustomDashLine};

void applyStyle(QPen& pen, int index) {
    if (kStyles[index] == Qt::CustomDashLine) {
        pen.setDashPattern({1, 2});
    } else {
        pen.setStyle(kStyles[index]);
    }
}
constexpr const char* kStyleNames[] = {"Сплошная",      "Штрих",           "Пунктир",
                                       "Штрих-пунктир", "Штрих-две точки", "Мелкие точки"};

void paintSwatch(QPushButton* button, const QColor& colour) {
    QPixmap swatch(28, 14);
    swatch.fill(colour);
    button->setIcon(QIcon(swatch));
}

// Lab colours nearer than this pass for the same line.
constexpr double kDistinctDistance = 50;
// The colours a line takes instead of one too like its neighbours', in the order they are tried:
// enough that eight lines of one colour still come out apart.
constexpr QRgb kApartColours[] = {0xFF0000, 0x009600, 0xFF8000, 0xC800C8, 0x0000FF, 0x000000, 0x00A0C8,
                                  0x8B4513, 0xE0C000, 0x2040A0, 0xE00060, 0xE0A0C0, 0x808080};

struct Lab {
    double l, a, b;
};

Lab labOf(const QColor& c) {
    const auto linear = [](double v) {
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    const double r = linear(c.redF()), g = linear(c.greenF()), b = linear(c.blueF());
    // sRGB to XYZ, relative to the D65 white.
    const double x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047;
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    const double z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883;
    const auto f = [](double t) { return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116; };
    return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

double colourDistance(const QColor& a, const QColor& b) {
    const Lab p = labOf(a), q = labOf(b);
    return std::hypot(p.l - q.l, p.a - q.a, p.b - q.b);
}

// How far `colour` stands from the nearest of the others' colours.
double nearestDistance(const QColor& colour, const std::vector<QPen>& others) {
    double nearest = std::numeric_limits<double>::infinity();
    for (const QPen& other : others) {
        nearest = std::min(nearest, colourDistance(colour, other.color()));
    }
    return nearest;
}

}  // namespace

bool coloursDiffer(const QColor& a, const QColor& b) {
    return colourDistance(a, b) >= kDistinctDistance;
}

QPen penApartFrom(const QPen& pen, const QPen& other) {
    return penApartFrom(pen, std::vector<QPen>{other});
}

QPen penApartFrom(const QPen& pen, const std::vector<QPen>& others) {
    if (nearestDistance(pen.color(), others) >= kDistinctDistance) {
        return pen;
    }
    // The first plain colour apart from all; failing that, the one farthest from its nearest.
    QColor best = pen.color();
    double bestDistance = nearestDistance(best, others);
    for (const QRgb rgb : kApartColours) {
        const QColor colour = QColor::fromRgb(rgb);
        const double distance = nearestDistance(colour, others);
        if (distance >= kDistinctDistance) {
            best = colour;
            break;
        }
        if (distance > bestDistance) {
            best = colour;
            bestDistance = distance;
        }
    }
    QPen apart = pen;
    apart.setColor(best);
    return apart;
}

QColor colourOf(long long value) {
    const auto v = static_cast<unsigned long long>(value) & 0xFFFFFFULL;
    return QColor(static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF),
                  static_cast<int>((v >> 16) & 0xFF));
}

long long colourValue(const QColor& colour) {
    return static_cast<long long>(colour.red()) | (static_cast<long long>(colour.green()) << 8) |
           (static_cast<long long>(colour.blue()) << 16);
}

Qt::PenStyle penStyleOf(long long code) {
    return code >= 1 && code <= 6 ? kStyles[code - 1] : Qt::SolidLine;
}

int penStyleCode(Qt::PenStyle style) {
    for (int i = 0; i < 6; ++i) {
        if (kStyles[i] == style) {
            return i + 1;
        }
    }
    return 1;
}

QPen penOf(const StoredPen& stored) {
    QPen pen(colourOf(stored.colour));
    pen.setWidth(static_cast<int>(stored.width));
    applyStyle(pen, penStyleCode(penStyleOf(stored.style)) - 1);
    return pen;
}

StoredPen storedPen(const QPen& pen) {
    return {pen.width(), colourValue(pen.color()), penStyleCode(pen.style())};
}

PenDialog::PenDialog(const QPen& pen, const QString& caption, QWidget* parent)
    : QDialog(parent),
      width_(new QSpinBox(this)),
      style_(new QComboBox(this)),
      colourButton_(new QPushButton(QStringLiteral("Выбрать…"), this)),
      colour_(pen.color()) {
    setWindowTitle(caption);
    setObjectName(QStringLiteral("PenDialog"));
    auto* form = new QFormLayout(this);
    width_->setObjectName(QStringLiteral("PenWidth"));
    width_->setRange(1, 10);
    width_->setValue(std::max(1, pen.width()));
    width_->setAccessibleName(QStringLiteral("Толщина"));
    form->addRow(QStringLiteral("Толщина:"), width_);
    style_->setObjectName(QStringLiteral("PenStyle"));
    for (const char* name : kStyleNames) {
        style_->addItem(QString::fromUtf8(name));
    }
    style_->setCurrentIndex(penStyleCode(pen.style()) - 1);
    style_->setAccessibleName(QStringLiteral("Тип линии"));
    form->addRow(QStringLiteral("Тип линии:"), style_);
    colourButton_->setObjectName(QStringLiteral("PenColour"));
    colourButton_->setAccessibleName(QStringLiteral("Цвет"));
    paintSwatch(colourButton_, colour_);
    connect(colourButton_, &QPushButton::clicked, this, [this] {
        if (const auto c = editColour(colour_, QStringLiteral("Цвет линии"), this)) {
            setColour(*c);
        }
    });
    form->addRow(QStringLiteral("Цвет:"), colourButton_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

void PenDialog::setColour(const QColor& colour) {
    colour_ = colour;
    paintSwatch(colourButton_, colour_);
}

QPen PenDialog::pen() const {
    QPen pen(colour_);
    pen.setWidth(width_->value());
    applyStyle(pen, style_->currentIndex());
    return pen;
}

std::optional<QPen> editPen(const QPen& pen, const QString& caption, QWidget* parent) {
    PenDialog dialog(pen, caption, parent);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.pen();
}

std::optional<QColor> editColour(const QColor& colour, const QString& caption, QWidget* parent) {
    const QColor chosen = QColorDialog::getColor(colour, parent, caption);
    if (!chosen.isValid()) {
        return std::nullopt;
    }
    return chosen;
}

QPen settingsPen(const ConfSettings& conf, const std::string& section, const std::string& series) {
    return penOf(settingsStoredPen(conf, section, series));
}

void setSettingsPen(ConfSettings& conf, const std::string& section, const std::string& series,
                    const QPen& pen) {
    setSettingsStoredPen(conf, section, series, storedPen(pen));
}

}  // namespace torvel::charts
