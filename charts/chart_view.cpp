/*
 * Wraps a QCustomPlot as a chart of line and point series. It adds optional per-point labels
 * placed so they do not overlap, a vertical cursor with a text readout, rubber-band zoom, and a
 * title that fits its width. Changes only mark the plot dirty through `replotSoon`. A 200 ms
 * single-shot timer, or the next paint of the plot, then runs `replotNow`, which syncs the labels
 * and redraws. Label positions are worked out in pixels in `layoutLabels`, which runs after each
 * plot layout. The axes show `fixedX_`/`fixedY_` unless `zoomed_` is set.
 */
#include "charts/chart_view.h"

#include <QEvent>
#include <QRubberBand>
#include <QToolTip>
#include <QVBoxLayout>

#include <qcustomplot.h>
#include <algorithm>
#include <cmath>
#include <numeric>

#include "charts/label_layout.h"

#include "core/number_text.h"

namespace torvel::charts {

namespace {

// A few repaints a second, however fast points arrive.
constexpr int kReplotIntervalMs = 200;
// A drag shorter than this is a click (it moves the cursor).
constexpr int kDragPixels = 6;
// The mouse this near a labelled point shows the point's labels.
constexpr double kHoverPixels = 6;
// The same padding goes into the size measured for placement, so each placed rectangle matches the
// drawn label box.
constexpr QMargins kLabelPadding(2, 1, 2, 1);

}  // namespace

// One graph, plus one text item and one leader line per labelled point. `labels` and `leaders` are
// always the same length: the smaller of the number of texts and the number of points.
struct ChartView::Series {
    QCPGraph* graph = nullptr;
    bool points = false;
    QStringList texts;
    std::vector<QCPItemText*> labels;
    std::vector<QCPItemLine*> leaders;
    bool labelsVisible = true;
    int labelPriority = 0;
};

ChartView::ChartView(QWidget* parent) : QWidget(parent), plot_(new QCustomPlot(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(plot_);
    plot_->setObjectName(QStringLiteral("Plot"));
    plot_->setBackground(Qt::white);
    plot_->setNoAntialiasingOnDrag(true);
    plot_->setMouseTracking(true);  // hovering a point shows its labels
    plot_->setAccessibleName(QStringLiteral("График"));
    // The new top row holds the title above the axis rect.
    plot_->plotLayout()->insertRow(0);
    title_ = new QCPTextElement(plot_, QString(), QFont(QStringLiteral("Times New Roman"), 11, QFont::Bold));
    plot_->plotLayout()->addElement(0, 0, title_);
    plot_->xAxis->setLabel(QStringLiteral("Время, мин"));
    plot_->yAxis->setLabel(QStringLiteral("Амплитуда, отн. ед."));
    plot_->yAxis->ticker()->setTickCount(5);
    plot_->xAxis->setRange(fixedX_.first, fixedX_.second);
    plot_->yAxis->setRange(fixedY_.first, fixedY_.second);
    // Point labels above the curves and the leaders that join them to their points.
    plot_->addLayer(QStringLiteral("labels"), plot_->layer(QStringLiteral("main")), QCustomPlot::limAbove);

    cursor_ = new QCPItemStraightLine(plot_);
    cursor_->setPen(QPen(QColor(0, 128, 0), 1, Qt::DashLine));
    cursor_->setVisible(false);
    readout_ = new QCPItemText(plot_);
    readout_->position->setType(QCPItemPosition::ptAxisRectRatio);
    readout_->position->setCoords(0.99, 0.99);
    readout_->setPositionAlignment(Qt::AlignBottom | Qt::AlignRight);
    readout_->setPadding(QMargins(4, 2, 4, 2));
    readout_->setBrush(QColor(255, 255, 255, 220));
    readout_->setVisible(false);
    readout_->setLayer(QStringLiteral("overlay"));  // over the labels
    // Draws the cursor line and sets the readout text for the starting `cursorX_`.
    setCursorX(cursorX_);

    band_ = new QRubberBand(QRubberBand::Rectangle, plot_);
    connect(plot_, &QCustomPlot::mousePress, this, &ChartView::onPress);
    connect(plot_, &QCustomPlot::mouseMove, this, &ChartView::onMove);
    connect(plot_, &QCustomPlot::mouseRelease, this, &ChartView::onRelease);
    // Labels are placed in pixels, so again whenever the layout is (the window's size, a picture's, a zoom).
    connect(plot_, &QCustomPlot::afterLayout, this, &ChartView::layoutLabels);

    throttle_.setSingleShot(true);
    throttle_.setInterval(kReplotIntervalMs);
    // The timer is started only when it is not already running, so points arriving quickly cause
    // at most one replot per interval. A hidden plot is skipped but stays dirty, and the paint
    // filter below redraws it once it is shown.
    connect(&throttle_, &QTimer::timeout, this, [this] {
        if (dirty_ && plot_->isVisible()) {
            replotNow();
        }
    });
    plot_->installEventFilter(this);
}

// Redrawing before a paint goes ahead means a plot that is exposed or shown again never paints
// stale contents. The event is passed on, not consumed.
bool ChartView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == plot_ && event->type() == QEvent::Paint && dirty_) {
        replotNow();
    }
    return QWidget::eventFilter(watched, event);
}

ChartView::~ChartView() = default;

// A series' ID is its position in `series_`. Series are never removed, so an ID stays valid for
// the life of the view.
int ChartView::addLine(const QPen& pen) {
    Series s;
    s.graph = plot_->addGraph();
    s.graph->setPen(pen);
    s.graph->setAdaptiveSampling(true);
    series_.push_back(std::move(s));
    return static_cast<int>(series_.size()) - 1;
}

// `setPointColour` sets the circle style first. A valid `outline` then replaces only the circle's
// pen and keeps its fill.
int ChartView::addPoints(const QColor& colour, const QColor& outline) {
    Series s;
    s.points = true;
    s.graph = plot_->addGraph();
    s.graph->setLineStyle(QCPGraph::lsNone);
    series_.push_back(std::move(s));
    const int id = static_cast<int>(series_.size()) - 1;
    setPointColour(id, colour);
    if (outline.isValid()) {
        QCPScatterStyle style = series_.back().graph->scatterStyle();
        style.setPen(QPen(outline, 1));
        series_.back().graph->setScatterStyle(style);
    }
    return id;
}

void ChartView::setPen(int series, const QPen& pen) {
    series_.at(static_cast<std::size_t>(series)).graph->setPen(pen);
    replotSoon();
}

QPen ChartView::pen(int series) const {
    return series_.at(static_cast<std::size_t>(series)).graph->pen();
}

void ChartView::setPointColour(int series, const QColor& colour) {
    auto* g = series_.at(static_cast<std::size_t>(series)).graph;
    g->setPen(QPen(colour));
    g->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, QPen(colour, 1), QBrush(colour), 8));
    replotSoon();
}

QColor ChartView::pointColour(int series) const {
    return series_.at(static_cast<std::size_t>(series)).graph->scatterStyle().brush().color();
}

// `true` tells QCustomPlot that the data is already sorted, so callers must pass points in
// ascending x. The label count depends on the point count, so labels are synced right away.
void ChartView::setData(int series, const std::vector<QPointF>& points) {
    QVector<double> x;
    QVector<double> y;
    x.reserve(static_cast<qsizetype>(points.size()));
    y.reserve(static_cast<qsizetype>(points.size()));
    for (const auto& p : points) {
        x << p.x();
        y << p.y();
    }
    series_.at(static_cast<std::size_t>(series)).graph->setData(x, y, true);
    syncLabels(series);
    replotSoon();
}

// When the y range is allowed to grow, a point above the top bound lifts it to the next hundred: y
// = 1034 with a top of 1000 gives 1100. Labels for added points catch up in `replotNow`.
void ChartView::addPoint(int series, double x, double y) {
    series_.at(static_cast<std::size_t>(series)).graph->addData(x, y);
    if (yGrowth_ && y > fixedY_.second) {
        setYRange(fixedY_.first, std::ceil(y / 100.0) * 100.0);
    }
    replotSoon();
}

void ChartView::clear(int series) {
    series_.at(static_cast<std::size_t>(series)).graph->data()->clear();
    setLabels(series, {});
    replotSoon();
}

int ChartView::pointCount(int series) const {
    return series_.at(static_cast<std::size_t>(series)).graph->dataCount();
}

QPointF ChartView::point(int series, int index) const {
    const auto it = series_.at(static_cast<std::size_t>(series)).graph->data()->at(index);
    return {it->key, it->value};
}

// `findBegin(x, false)` gives the first point with a key at or above x, or the end, which falls
// back to the last point. The point before it wins ties: with points at 1.0 and 2.0, x = 1.5 gives
// the value at 1.0, and x = 1.6 gives the value at 2.0.
std::optional<double> ChartView::valueAt(int series, double x) const {
    const auto points = series_.at(static_cast<std::size_t>(series)).graph->data();
    if (points->isEmpty()) {
        return std::nullopt;
    }
    auto it = points->findBegin(x, false);
    if (it == points->constEnd()) {
        it = points->constEnd() - 1;
    }
    // The nearer of the points on either side.
    if (it != points->constBegin()) {
        const auto before = it - 1;
        if (std::abs(before->key - x) <= std::abs(it->key - x)) {
            it = before;
        }
    }
    return it->value;
}

// Texts are matched to points by index. Texts beyond the current point count get labels once
// enough points exist.
void ChartView::setLabels(int series, const QStringList& texts) {
    auto& s = series_.at(static_cast<std::size_t>(series));
    s.texts = texts;
    syncLabels(series);
    replotSoon();
}

QStringList ChartView::labels(int series) const {
    return series_.at(static_cast<std::size_t>(series)).texts;
}

void ChartView::setLabelsVisible(int series, bool visible) {
    series_.at(static_cast<std::size_t>(series)).labelsVisible = visible;
    syncLabels(series);
    replotSoon();
}

bool ChartView::labelsVisible(int series) const {
    return series_.at(static_cast<std::size_t>(series)).labelsVisible;
}

void ChartView::setLabelPriority(int series, int priority) {
    series_.at(static_cast<std::size_t>(series)).labelPriority = priority;
    replotSoon();
}

void ChartView::syncLabels(int series) {
    auto& s = series_.at(static_cast<std::size_t>(series));
    // With 5 texts and 3 points, 3 labels are kept. Items are added or removed at the back only.
    const int wanted = static_cast<int>(std::min<qsizetype>(s.texts.size(), s.graph->dataCount()));
    while (static_cast<int>(s.labels.size()) < wanted) {
        auto* label = new QCPItemText(plot_);
        label->position->setType(QCPItemPosition::ptAbsolute);
        label->setPositionAlignment(Qt::AlignCenter);
        label->setPadding(kLabelPadding);
        label->setFont(QFont(font().family(), 8));
        label->setClipToAxisRect(false);
        label->setLayer(QStringLiteral("labels"));
        // Text over a curve or another label's leader stays readable.
        label->setBrush(QColor(255, 255, 255, 210));
        // New labels start hidden, and `layoutLabels` decides which ones to show.
        label->setVisible(false);
        auto* leader = new QCPItemLine(plot_);
        leader->start->setType(QCPItemPosition::ptAbsolute);
        leader->end->setType(QCPItemPosition::ptAbsolute);
        leader->setClipToAxisRect(false);
        leader->setVisible(false);
        s.labels.push_back(label);
        s.leaders.push_back(leader);
    }
    while (static_cast<int>(s.labels.size()) > wanted) {
        plot_->removeItem(s.labels.back());
        plot_->removeItem(s.leaders.back());
        s.labels.pop_back();
        s.leaders.pop_back();
    }
    // Labels and leaders use the point colour darkened by 30%. A '\r' in a text starts a new line.
    const QColor colour = s.graph->scatterStyle().brush().color().darker(130);
    for (int i = 0; i < wanted; ++i) {
        auto* label = s.labels[static_cast<std::size_t>(i)];
        QString text = s.texts.at(i);
        label->setText(text.replace(QLatin1Char('\r'), QLatin1Char('\n')));
        label->setColor(colour);
        s.leaders[static_cast<std::size_t>(i)]->setPen(QPen(colour, 1));
    }
}

// Runs after every plot layout. It hides all labels and leaders, then collects the ones whose
// point lies inside the visible ranges, with their pixel anchors and measured sizes. `placeLabels`
// places them inside the axis rect, and only the labels it marks as shown are made visible.
// `labelRects_` gets the rectangle of each shown label.
void ChartView::layoutLabels() {
    struct Ref {
        std::size_t series;
        std::size_t index;
    };
    std::vector<std::size_t> order(series_.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Series with a higher priority are handed over first. The stable sort keeps series of equal
    // priority in the order they were added.
    std::stable_sort(order.begin(), order.end(), [this](std::size_t a, std::size_t b) {
        return series_[a].labelPriority > series_[b].labelPriority;
    });
    const QCPRange xs = plot_->xAxis->range();
    const QCPRange ys = plot_->yAxis->range();
    std::vector<Ref> refs;
    std::vector<LabelWanted> wanted;
    for (const std::size_t s : order) {
        const Series& se = series_[s];
        for (std::size_t i = 0; i < se.labels.size(); ++i) {
            QCPItemText* label = se.labels[i];
            label->setVisible(false);
            se.leaders[i]->setVisible(false);
            const QPointF p = point(static_cast<int>(s), static_cast<int>(i));
            if (!se.labelsVisible || label->text().isEmpty() || !xs.contains(p.x()) || !ys.contains(p.y())) {
                continue;
            }
            const QRect text =
                QFontMetrics(label->font())
                    .boundingRect(0, 0, 0, 0, Qt::TextDontClip | label->textAlignment(), label->text());
            wanted.push_back(
                {plot_->xAxis->coordToPixel(p.x()), plot_->yAxis->coordToPixel(p.y()),
                 static_cast<double>(text.width() + kLabelPadding.left() + kLabelPadding.right()),
                 static_cast<double>(text.height() + kLabelPadding.top() + kLabelPadding.bottom()),
                 label->text().toStdString()});
            // `refs[k]` records which series and point `wanted[k]` came from, so each placement
            // result can be mapped back to its items.
            refs.push_back({s, i});
        }
    }
    const QRect area = plot_->axisRect()->rect();
    const auto placed =
        placeLabels(wanted, {static_cast<double>(area.left()), static_cast<double>(area.top()),
                             static_cast<double>(area.width()), static_cast<double>(area.height())});
    labelRects_.clear();
    for (std::size_t k = 0; k < placed.size(); ++k) {
        const LabelPlaced& p = placed[k];
        if (!p.shown) {
            continue;  // named already at the same place, or no room: the hover shows it
        }
        const Series& se = series_[refs[k].series];
        QCPItemText* label = se.labels[refs[k].index];
        const QRectF r(p.rect.left, p.rect.top, p.rect.width, p.rect.height);
        label->position->setCoords(r.center());
        label->setVisible(true);
        if (p.leader) {
            QCPItemLine* leader = se.leaders[refs[k].index];
            leader->start->setCoords(wanted[k].x, wanted[k].y);
            leader->end->setCoords(p.leaderX, p.leaderY);
            leader->setVisible(true);
        }
        labelRects_.push_back(r);
    }
}

// Matches every labelled point within 6 px of the mouse, including labels the layout left hidden.
// Identical texts are listed once, and series whose labels are switched off are skipped whole.
QStringList ChartView::labelsNear(const QPointF& pixel) const {
    QStringList near;
    for (std::size_t s = 0; s < series_.size(); ++s) {
        const Series& se = series_[s];
        for (std::size_t i = 0; i < se.labels.size() && se.labelsVisible; ++i) {
            const QPointF p = point(static_cast<int>(s), static_cast<int>(i));
            const QPointF at(plot_->xAxis->coordToPixel(p.x()), plot_->yAxis->coordToPixel(p.y()));
            const QString text = se.labels[i]->text();
            if (!text.isEmpty() && QLineF(at, pixel).length() <= kHoverPixels && !near.contains(text)) {
                near << text;
            }
        }
    }
    return near;
}

void ChartView::setChartName(const QString& name) {
    plot_->setAccessibleName(name);
    setAccessibleName(name);
}

void ChartView::setTitle(const QString& title) {
    titleText_ = title;
    fitTitle(width());
}

QString ChartView::title() const {
    return titleText_;
}

QString ChartView::shownTitle() const {
    return title_->text();
}

// The 16 px margin is kept free on every width check. With " - " in the title, `at` points at the
// space after the dash: "AB - CD" gives "AB -" and "CD". Without it, the break goes at the last
// space in the first half, and that space is dropped. If no space is found, or the only one is at
// position 0, the title stays on one line. The title text is set only when it changes, so refits
// that change nothing cost no replot.
void ChartView::fitTitle(int width) {
    // A title wider than the chart goes on two lines, broken after its dash (or at a space near the middle).
    QString shown = titleText_;
    if (QFontMetrics(title_->font()).horizontalAdvance(shown) > width - 16) {
        qsizetype at = shown.indexOf(QStringLiteral(" - "));
        if (at >= 0) {
            at += 2;
        } else {
            at = shown.lastIndexOf(QLatin1Char(' '), shown.size() / 2);
        }
        if (at > 0) {
            shown = shown.left(at) + QLatin1Char('\n') + shown.mid(at + 1);
        }
        // A line still too wide (a long name in a narrow window) ends in "…" rather than being cut at both
        // edges.
        const QFontMetrics metrics(title_->font());
        QStringList lines = shown.split(QLatin1Char('\n'));
        for (QString& line : lines) {
            line = metrics.elidedText(line, Qt::ElideRight, std::max(width - 16, 1));
        }
        shown = lines.join(QLatin1Char('\n'));
    }
    if (shown != title_->text()) {
        title_->setText(shown);
        replotSoon();
    }
}

void ChartView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitTitle(width());
}

QFont ChartView::titleFont() const {
    return title_->font();
}

// While zoomed, the new range is only stored, and `restoreZoom` applies it later.
void ChartView::setXRange(double min, double max) {
    fixedX_ = {min, max};
    if (!zoomed_) {
        plot_->xAxis->setRange(min, max);
        replotSoon();
    }
}

void ChartView::setYRange(double min, double max) {
    fixedY_ = {min, max};
    if (!zoomed_) {
        plot_->yAxis->setRange(min, max);
        replotSoon();
    }
}

std::pair<double, double> ChartView::xRange() const {
    return {plot_->xAxis->range().lower, plot_->xAxis->range().upper};
}

std::pair<double, double> ChartView::yRange() const {
    return {plot_->yAxis->range().lower, plot_->yAxis->range().upper};
}

void ChartView::restoreZoom() {
    zoomed_ = false;
    plot_->xAxis->setRange(fixedX_.first, fixedX_.second);
    plot_->yAxis->setRange(fixedY_.first, fixedY_.second);
    replotSoon();
}

void ChartView::zoomTo(double x1, double x2, double y1, double y2) {
    zoomed_ = true;
    // The ends are ordered, so corners given in any order make a valid range.
    plot_->xAxis->setRange(std::min(x1, x2), std::max(x1, x2));
    plot_->yAxis->setRange(std::min(y1, y2), std::max(y1, y2));
    replotSoon();
}

void ChartView::setCursorShown(bool shown) {
    cursor_->setVisible(shown);
    // The readout shows only while the cursor is shown and the readout is switched on.
    readout_->setVisible(shown && readoutShown_);
    replotSoon();
}

void ChartView::setReadoutShown(bool shown) {
    readoutShown_ = shown;
    readout_->setVisible(shown && cursor_->visible());
    replotSoon();
}

void ChartView::setCursorX(double x) {
    cursorX_ = x;
    cursor_->point1->setCoords(x, 0);
    cursor_->point2->setCoords(x, 1);
    // With no cursor series, or an empty one, `cursorMoved` reports y as 0.
    const auto y = cursorSeries_ >= 0 ? valueAt(cursorSeries_, x) : std::nullopt;
    readout_->setText(readout());
    emit cursorMoved(x, y.value_or(0));
    replotSoon();
}

QString ChartView::readout() const {
    const auto y = cursorSeries_ >= 0 ? valueAt(cursorSeries_, cursorX_) : std::nullopt;
    const QString x =
        QString::number(cursorX_, 'f', 1).replace(QLatin1Char('.'), QLatin1Char(kDecimalSeparator));
    // X has one decimal with the program's decimal separator. Y is rounded and padded to three
    // digits, so 87.6 gives "088".
    return y ? QStringLiteral("Курсор: X: %1  Y: %2").arg(x).arg(std::llround(*y), 3, 10, QLatin1Char('0'))
             : QStringLiteral("Курсор: X: %1").arg(x);
}

// Clicks do nothing while the cursor is hidden.
void ChartView::moveCursorToPixel(double px) {
    if (cursor_->visible()) {
        setCursorX(plot_->xAxis->pixelToCoord(px));
    }
}

void ChartView::onPress(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    pressAt_ = event->pos();
    dragging_ = true;
    band_->setGeometry(QRect(pressAt_, QSize()));
}

void ChartView::onMove(QMouseEvent* event) {
    if (!dragging_) {
        const QStringList near = labelsNear(event->position());
        if (near.isEmpty()) {
            QToolTip::hideText();
        } else {
            QToolTip::showText(event->globalPosition().toPoint(), near.join(QStringLiteral("\n\n")), plot_);
        }
        return;
    }
    // The band appears only after a move of 6 px (Manhattan distance) from the press.
    if ((event->pos() - pressAt_).manhattanLength() >= kDragPixels) {
        band_->setGeometry(QRect(pressAt_, event->pos()).normalized());
        band_->show();
    }
}

void ChartView::onRelease(QMouseEvent* event) {
    if (!dragging_) {
        return;
    }
    dragging_ = false;
    band_->hide();
    const QPoint end = event->pos();
    // A release within 6 px of the press counts as a click and moves the cursor.
    if ((end - pressAt_).manhattanLength() < kDragPixels) {
        moveCursorToPixel(end.x());
        return;
    }
    // A drag to the left restores the fixed ranges. A drag to the right zooms to the rectangle, in
    // either vertical direction.
    if (end.x() < pressAt_.x()) {
        restoreZoom();
        return;
    }
    zoomTo(plot_->xAxis->pixelToCoord(pressAt_.x()), plot_->xAxis->pixelToCoord(end.x()),
           plot_->yAxis->pixelToCoord(pressAt_.y()), plot_->yAxis->pixelToCoord(end.y()));
}

QImage ChartView::render(const QSize& size, double scale) {
    // The picture lays the chart out at its own size, labels included; the window's come back at its next
    // repaint.
    fitTitle(size.width());
    // `toPixmap` lays the plot out at the picture size, so `afterLayout` also places the labels
    // for the picture. The title is then refitted to the window, and a replot brings the window's
    // own layout back.
    QImage image = plot_->toPixmap(size.width(), size.height(), scale).toImage();
    fitTitle(width());
    replotSoon();
    return image;
}

void ChartView::replotSoon() {
    dirty_ = true;
    if (!throttle_.isActive()) {
        throttle_.start();
    }
}

void ChartView::replotNow() {
    // `dirty_` is cleared before the redraw, so changes made during the replot schedule another
    // one. Every series is synced here, which picks up points added by `addPoint`. The readout is
    // refreshed because new data can change the value under the cursor.
    dirty_ = false;
    for (std::size_t s = 0; s < series_.size(); ++s) {
        syncLabels(static_cast<int>(s));
    }
    readout_->setText(readout());
    plot_->replot();
    ++replots_;
}

}  // namespace torvel::charts
