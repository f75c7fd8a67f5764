// "Анализаторы": every analyser at a glance, one tile each in a grid: its name,
// its state, the patient, the study time, the current value, a small live curve
// and the last problem, with a button that opens the analyser's own pages.
//
// The page knows no study run: whoever drives it calls the setters below. They
// only note what changed; the tiles are brought up to date by one throttle
// timer, so the page repaints at most ten times a second however many
// analysers send points.
#pragma once

#include <QPointF>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <vector>

namespace torvel::app {

enum class AnalyserActivity { Idle, Study, Paused, Calibration, NoLink };

class AnalyserTile;

class AnalysersPage : public QWidget {
    Q_OBJECT
  public:
    // Tiles for analysers 1..count.
    explicit AnalysersPage(int count, QWidget* parent = nullptr);
    ~AnalysersPage() override;

    [[nodiscard]] int count() const { return static_cast<int>(tiles_.size()); }

    // Analysers are numbered from 1; a number without a tile is ignored.
    void setState(int analyser, AnalyserActivity state);
    // Empty: no patient chosen.
    void setPatient(int analyser, const QString& name);
    void setElapsed(int analyser, qint64 seconds);
    // Empty: no problem since the last one was cleared.
    void setProblem(int analyser, const QString& text);
    void addPoint(int analyser, double minutes, double value);
    void clearCurve(int analyser);

    // Brings every changed tile up to date now (the throttle timer calls it).
    void repaintChanged();
    // Whether changes wait for the throttle timer; how many times tiles were brought up to date.
    [[nodiscard]] bool repaintPending() const { return throttle_.isActive(); }
    [[nodiscard]] int repaints() const { return repaints_; }
    // Paint events of the tiles' curves so far.
    [[nodiscard]] int curvePaints() const;

    static constexpr int kRepaintMs = 100;

  signals:
    // The tile's button: show analyser `analyser`'s pages.
    void openRequested(int analyser);

  private:
    AnalyserTile* tile(int analyser) const;
    void changed(AnalyserTile* tile);

    std::vector<AnalyserTile*> tiles_;
    QTimer throttle_;
    int repaints_ = 0;
};

}  // namespace torvel::app
