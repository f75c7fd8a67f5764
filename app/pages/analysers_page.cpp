#include "app/pages/analysers_page.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <type_traits>

#include "app/elided_label.h"

namespace torvel::app {

namespace {

// The page's texts.
constexpr const char* kTitle = "Анализатор %1";
constexpr const char* kNoPatient = "Пациент не выбран";
constexpr const char* kPatient = "Пациент: %1";
constexpr const char* kElapsed = "Время: %1:%2:%3";
constexpr const char* kValue = "Значение: %1";
constexpr const char* kNoValue = "Значение: —";
constexpr const char* kNoProblem = "Ошибок нет";
constexpr const char* kOpen = "Открыть";
constexpr const char* kOpenName = "Открыть страницы анализатора %1";
constexpr const char* kTileName = "Анализатор %1";
constexpr const char* kStateName = "Состояние анализатора %1";
constexpr const char* kPatientName = "Пациент на анализаторе %1";
constexpr const char* kElapsedName = "Время исследования на анализаторе %1";
constexpr const char* kValueName = "Текущее значение анализатора %1";
constexpr const char* kCurveName = "Кривая анализатора %1";
constexpr const char* kProblemName = "Последняя ошибка анализатора %1";

struct StateLook {
    const char* text;
    const char* background;
};
StateLook lookOf(AnalyserActivity state) {
    switch (state) {
        case AnalyserActivity::Study:
            return {"Исследование", "#2E7D32"};
        case AnalyserActivity::Paused:
            return {"Пауза", "#B26A00"};
        case AnalyserActivity::Calibration:
            return {"Калибровка", "#1565C0"};
        case AnalyserActivity::NoLink:
            return {"Нет связи", "#C62828"};
        case AnalyserActivity::Idle:
            break;
    }
    return {"Свободен", "#616161"};
}

// A study holds at most 1001 points; a tile keeps no more than that.
constexpr std::size_t kMaxPoints = 1001;
// The curve's axes start as the live chart's do and grow with the curve.
constexpr double kMinutes = 60;
constexpr double kAmplitude = 1000;

QString twoDigits(qint64 v) {
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}

}  // namespace

// Not in the anonymous namespace: the tile (declared in the header) holds one.
// The small live curve of a tile; it paints only when the page brings its tile up to date.
class Sparkline final : public QWidget {
  public:
    explicit Sparkline(QWidget* parent) : QWidget(parent) {
        setMinimumHeight(70);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }
    std::vector<QPointF> points;
    int paints = 0;

  protected:
    void paintEvent(QPaintEvent*) override {
        ++paints;
        QPainter p(this);
        const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.fillRect(area, Qt::white);
        p.setPen(QColor(0xC0, 0xC0, 0xC0));
        p.drawRect(area);
        if (points.size() < 2) {
            return;
        }
        double maxX = kMinutes;
        double maxY = kAmplitude;
        for (const QPointF& pt : points) {
            maxX = std::max(maxX, pt.x());
            maxY = std::max(maxY, pt.y());
        }
        const QRectF plot = area.adjusted(3, 3, -3, -3);
        QPainterPath path;
        for (std::size_t i = 0; i < points.size(); ++i) {
            const QPointF at(plot.left() + plot.width() * std::max(points[i].x(), 0.0) / maxX,
                             plot.bottom() - plot.height() * std::max(points[i].y(), 0.0) / maxY);
            i == 0 ? path.moveTo(at) : path.lineTo(at);
        }
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0xC0, 0x00, 0x00), 1.5));
        p.drawPath(path);
    }
};

// One analyser's tile: what the setters noted, shown when the page brings it up to date.
class AnalyserTile final : public QFrame {
  public:
    AnalyserTile(int number, QWidget* parent) : QFrame(parent) {
        setObjectName(QStringLiteral("Tile_Analyser_%1").arg(number));
        setAccessibleName(QString::fromUtf8(kTileName).arg(number));
        setFrameShape(QFrame::StyledPanel);
        auto* box = new QVBoxLayout(this);
        auto* head = new QHBoxLayout;
        auto* title = new QLabel(QString::fromUtf8(kTitle).arg(number), this);
        title->setObjectName(QStringLiteral("Label_Analyser_%1").arg(number));
        QFont bold = title->font();
        bold.setBold(true);
        bold.setPointSizeF(bold.pointSizeF() * 1.15);
        title->setFont(bold);
        head->addWidget(title);
        head->addStretch();
        state_ = labelFor("State", kStateName, number, new QLabel(this));
        state_->setAlignment(Qt::AlignCenter);
        head->addWidget(state_);
        box->addLayout(head);
        patient_ = labelFor("Patient", kPatientName, number, new ElidedLabel(this));
        box->addWidget(patient_);
        auto* numbers = new QHBoxLayout;
        elapsed_ = labelFor("Elapsed", kElapsedName, number, new QLabel(this));
        value_ = labelFor("Value", kValueName, number, new QLabel(this));
        numbers->addWidget(elapsed_);
        numbers->addStretch();
        numbers->addWidget(value_);
        box->addLayout(numbers);
        curve_ = new Sparkline(this);
        curve_->setObjectName(QStringLiteral("Curve_Analyser_%1").arg(number));
        curve_->setAccessibleName(QString::fromUtf8(kCurveName).arg(number));
        box->addWidget(curve_, 1);
        problem_ = labelFor("Problem", kProblemName, number, new ElidedLabel(this));
        box->addWidget(problem_);
        open = new QPushButton(QString::fromUtf8(kOpen), this);
        open->setObjectName(QStringLiteral("Button_Open_Analyser_%1").arg(number));
        open->setAccessibleName(QString::fromUtf8(kOpenName).arg(number));
        box->addWidget(open, 0, Qt::AlignRight);
    }

    // Brings the widgets up to what the setters noted; the curve repaints once.
    void refresh() {
        const StateLook look = lookOf(state);
        state_->setText(QString::fromUtf8(look.text));
        state_->setStyleSheet(
            QStringLiteral("color: white; background: %1; padding: 2px 8px; border-radius: 3px;")
                .arg(QString::fromLatin1(look.background)));
        const QString who =
            patient.isEmpty() ? QString::fromUtf8(kNoPatient) : QString::fromUtf8(kPatient).arg(patient);
        patient_->setText(who);
        patient_->setToolTip(who);
        elapsed_->setText(QString::fromUtf8(kElapsed)
                              .arg(seconds / 3600)
                              .arg(twoDigits(seconds / 60 % 60), twoDigits(seconds % 60)));
        value_->setText(curve_->points.empty()
                            ? QString::fromUtf8(kNoValue)
                            : QString::fromUtf8(kValue).arg(curve_->points.back().y(), 0, 'f', 0));
        const QString shownProblem = problem.isEmpty() ? QString::fromUtf8(kNoProblem) : problem;
        problem_->setText(shownProblem);
        problem_->setToolTip(shownProblem);
        QPalette pal = problem_->palette();
        pal.setColor(QPalette::WindowText,
                     problem.isEmpty() ? QColor(0x61, 0x61, 0x61) : QColor(0xC0, 0x00, 0x00));
        problem_->setPalette(pal);
        curve_->update();
    }

    void addPoint(double minutes, double value) {
        auto& pts = curve_->points;
        if (pts.size() >= kMaxPoints) {
            pts.erase(pts.begin());
        }
        pts.emplace_back(minutes, value);
    }
    void clearCurve() { curve_->points.clear(); }
    [[nodiscard]] int curvePaints() const { return curve_->paints; }

    AnalyserActivity state = AnalyserActivity::Idle;
    QString patient;
    qint64 seconds = 0;
    QString problem;
    bool dirty = false;
    QPushButton* open = nullptr;

  private:
    template <typename Label>
    Label* labelFor(const char* part, const char* accessible, int number, Label* label) {
        label->setObjectName(QStringLiteral("Label_%1_%2").arg(QString::fromLatin1(part)).arg(number));
        label->setAccessibleName(QString::fromUtf8(accessible).arg(number));
        if constexpr (std::is_same_v<Label, ElidedLabel>) {
            label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            label->setMinimumWidth(1);
        }
        return label;
    }

    QLabel* state_ = nullptr;
    QLabel* patient_ = nullptr;
    QLabel* elapsed_ = nullptr;
    QLabel* value_ = nullptr;
    Sparkline* curve_ = nullptr;
    QLabel* problem_ = nullptr;
};

AnalysersPage::AnalysersPage(int count, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("AnalysersPage"));
    setAccessibleName(QStringLiteral("Анализаторы"));
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* grid = new QWidget(scroll);
    auto* layout = new QGridLayout(grid);
    // Up to four tiles side by side: eight analysers fit a 1024 × 768 screen in two rows.
    const int columns = count <= 2 ? std::max(count, 1) : count <= 4 ? 2 : 4;
    for (int n = 1; n <= count; ++n) {
        auto* tile = new AnalyserTile(n, grid);
        layout->addWidget(tile, (n - 1) / columns, (n - 1) % columns);
        connect(tile->open, &QPushButton::clicked, this, [this, n] { emit openRequested(n); });
        tile->refresh();
        tiles_.push_back(tile);
    }
    for (int c = 0; c < columns; ++c) {
        layout->setColumnStretch(c, 1);
    }
    scroll->setWidget(grid);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    throttle_.setSingleShot(true);
    throttle_.setInterval(kRepaintMs);
    connect(&throttle_, &QTimer::timeout, this, &AnalysersPage::repaintChanged);
}

AnalysersPage::~AnalysersPage() = default;

AnalyserTile* AnalysersPage::tile(int analyser) const {
    return analyser >= 1 && analyser <= count() ? tiles_[static_cast<std::size_t>(analyser - 1)] : nullptr;
}

void AnalysersPage::changed(AnalyserTile* t) {
    t->dirty = true;
    if (!throttle_.isActive()) {
        throttle_.start();
    }
}

void AnalysersPage::setState(int analyser, AnalyserActivity state) {
    if (auto* t = tile(analyser)) {
        t->state = state;
        changed(t);
    }
}

void AnalysersPage::setPatient(int analyser, const QString& name) {
    if (auto* t = tile(analyser)) {
        t->patient = name;
        changed(t);
    }
}

void AnalysersPage::setElapsed(int analyser, qint64 seconds) {
    if (auto* t = tile(analyser)) {
        t->seconds = std::max<qint64>(seconds, 0);
        changed(t);
    }
}

void AnalysersPage::setProblem(int analyser, const QString& text) {
    if (auto* t = tile(analyser)) {
        t->problem = text;
        changed(t);
    }
}

void AnalysersPage::addPoint(int analyser, double minutes, double value) {
    if (auto* t = tile(analyser)) {
        t->addPoint(minutes, value);
        changed(t);
    }
}

void AnalysersPage::clearCurve(int analyser) {
    if (auto* t = tile(analyser)) {
        t->clearCurve();
        changed(t);
    }
}

void AnalysersPage::repaintChanged() {
    throttle_.stop();
    for (AnalyserTile* t : tiles_) {
        if (t->dirty) {
            t->dirty = false;
            t->refresh();
        }
    }
    ++repaints_;
}

int AnalysersPage::curvePaints() const {
    int paints = 0;
    for (const AnalyserTile* t : tiles_) {
        paints += t->curvePaints();
    }
    return paints;
}

}  // namespace torvel::app
