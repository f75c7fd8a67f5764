// One chart of the program on QCustomPlot: line and point series, point labels,
// fixed axes, a vertical cursor with its readout, rubber-band zoom (a drag to the
// right zooms, a drag to the left restores) and rendering to an image. It draws
// what it is given and repaints at most a few times a second.
#pragma once

#include <QImage>
#include <QPen>
#include <QPointF>
#include <QRectF>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <vector>

class QCustomPlot;
class QCPGraph;
class QCPItemStraightLine;
class QCPItemText;
class QCPTextElement;
class QRubberBand;
class QMouseEvent;

namespace torvel::charts {

class ChartView : public QWidget {
    Q_OBJECT
  public:
    explicit ChartView(QWidget* parent = nullptr);
    ~ChartView() override;

    // Series are numbered in the order they are added; later series draw on top.
    int addLine(const QPen& pen);
    // Circles of `colour` with an outline of `outline` (the colour itself when invalid).
    int addPoints(const QColor& colour, const QColor& outline = QColor());

    void setPen(int series, const QPen& pen);
    [[nodiscard]] QPen pen(int series) const;
    void setPointColour(int series, const QColor& colour);
    [[nodiscard]] QColor pointColour(int series) const;

    void setData(int series, const std::vector<QPointF>& points);
    void addPoint(int series, double x, double y);
    void clear(int series);
    [[nodiscard]] int pointCount(int series) const;
    [[nodiscard]] QPointF point(int series, int index) const;
    // The value of a line at x: its point nearest to x; nothing for an empty line.
    [[nodiscard]] std::optional<double> valueAt(int series, double x) const;

    // Labels of a point series, one per point in order ("\r" breaks a line); an
    // empty text shows no label. Shown while the series' labels are visible.
    void setLabels(int series, const QStringList& texts);
    [[nodiscard]] QStringList labels(int series) const;
    void setLabelsVisible(int series, bool visible);
    [[nodiscard]] bool labelsVisible(int series) const;
    // Labels of higher priority get the places nearest their points (0 unless set; ties in series order).
    void setLabelPriority(int series, int priority);
    // Where the labels stand after the last layout, in pixels: none covers another. A label whose
    // point is already named at the same place, or that finds no room, is left out.
    [[nodiscard]] const std::vector<QRectF>& labelRects() const { return labelRects_; }
    // The labels of the points within a few pixels of `pixel`, shown (or left out) or not: the hover's text.
    [[nodiscard]] QStringList labelsNear(const QPointF& pixel) const;

    // What screen readers call the chart.
    void setChartName(const QString& name);
    void setTitle(const QString& title);
    [[nodiscard]] QString title() const;
    // The title as drawn: on two lines when wide, each line shortened with "…" if it still does not fit.
    [[nodiscard]] QString shownTitle() const;
    [[nodiscard]] QFont titleFont() const;
    // Fixed axes; a zoomed chart keeps its zoom until it is restored.
    void setXRange(double min, double max);
    void setYRange(double min, double max);
    [[nodiscard]] std::pair<double, double> xRange() const;
    [[nodiscard]] std::pair<double, double> yRange() const;
    // The value axis grows (in hundreds) to hold every point added; setYRange sets it back.
    void setYGrowth(bool grow) { yGrowth_ = grow; }
    // Back to the fixed axes.
    void restoreZoom();
    void zoomTo(double x1, double x2, double y1, double y2);
    [[nodiscard]] bool zoomed() const { return zoomed_; }

    // The vertical cursor: placed at x, snapping to `series` (−1: none) for its readout.
    void setCursorShown(bool shown);
    void setCursorX(double x);
    [[nodiscard]] double cursorX() const { return cursorX_; }
    void setCursorSeries(int series) { cursorSeries_ = series; }
    void setReadoutShown(bool shown);
    [[nodiscard]] QString readout() const;

    // The chart drawn at `size` into an image `scale` times as large: a print's picture keeps its
    // texts at the size they have at `size`.
    [[nodiscard]] QImage render(const QSize& size, double scale = 1);
    // Repaints now instead of at the next slot of the throttle.
    void replotNow();
    [[nodiscard]] int replots() const { return replots_; }
    [[nodiscard]] QCustomPlot* plot() const { return plot_; }

  signals:
    void cursorMoved(double x, double y);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    // A hidden chart (another analyser's tab) draws nothing while points arrive; it catches up
    // when it is painted: shown, or grabbed into a picture.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct Series;
    // The title on one line, or on two when it is wider than `width`.
    void fitTitle(int width);
    void replotSoon();
    void syncLabels(int series);
    void layoutLabels();
    void onPress(QMouseEvent* event);
    void onMove(QMouseEvent* event);
    void onRelease(QMouseEvent* event);
    void moveCursorToPixel(double px);

    QCustomPlot* plot_;
    QCPTextElement* title_ = nullptr;
    QString titleText_;
    QCPItemStraightLine* cursor_ = nullptr;
    QCPItemText* readout_ = nullptr;
    QRubberBand* band_ = nullptr;
    QPoint pressAt_;
    bool dragging_ = false;
    std::vector<Series> series_;
    std::vector<QRectF> labelRects_;
    double cursorX_ = 1;
    int cursorSeries_ = -1;
    bool readoutShown_ = false;
    std::pair<double, double> fixedX_{0, 70};
    std::pair<double, double> fixedY_{0, 1000};
    bool zoomed_ = false;
    bool yGrowth_ = false;
    QTimer throttle_;
    bool dirty_ = false;
    int replots_ = 0;
};

}  // namespace torvel::charts
