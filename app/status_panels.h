// The seven panels of the main window's status bar, the once-a-second clock and the
// panel of the queue to the laboratory information system (LIS).
#pragma once

#include <QDateTime>
#include <QLabel>
#include <QStatusBar>
#include <QTimer>

#include <array>
#include <functional>

#include "core/lis_settings.h"
#include "session/lis_sender.h"

namespace torvel::app {

class StatusPanels : public QObject {
  public:
    StatusPanels(QStatusBar& bar, QDateTime programStart);

    // Panel i (0..6).
    [[nodiscard]] QLabel* panel(int i) const { return panels_[static_cast<std::size_t>(i)]; }
    // Status panel 6; a message longer than the panel is cut with "…" there and shown whole as its
    // hint, and, once, across the whole status bar for kWholeMessageMs.
    void setMessage(const QString& text);
    // Panels 0..2 for the moment `now` (TimerClock).
    void showClock(const QDateTime& now);

    // The LIS queue's panel, shown only with a sender: its counts, or that the link is off, with the
    // last error as its hint (the text itself while there is none). It follows the sender's stateChanged;
    // refreshLis() after a change of the settings.
    void showLis(session::LisSender& lis, const LisSettings& settings);
    void refreshLis();
    // Nothing without a sender.
    [[nodiscard]] QLabel* lisPanel() const { return lisPanel_; }

    // Called after every tick of the clock (the study clocks follow it).
    std::function<void()> onTick;

    static constexpr std::array<int, 7> kWidths = {180, 100, 180, 165, 135, 40, 50};
    static constexpr int kWholeMessageMs = 15000;

  private:
    std::array<QLabel*, 7> panels_{};
    QStatusBar& bar_;
    QLabel* lisPanel_ = nullptr;
    const session::LisSender* lis_ = nullptr;
    const LisSettings* lisSettings_ = nullptr;
    QDateTime programStart_;
    QTimer clock_;
};

// "Дата: Суббота 12.12.2026", "Время: 14:05:09", "Программа работает: 1:02:03".
[[nodiscard]] QString datePanelText(const QDateTime& now);
[[nodiscard]] QString timePanelText(const QDateTime& now);
[[nodiscard]] QString runningPanelText(qint64 secondsRunning);
// "Исследование 1: 0:12:05": the study time of a running study (panel 3).
[[nodiscard]] QString studyClockText(int analyser, qint64 secondsElapsed);
// "ЛИС: отправлено 12, в очереди 1, ошибок 0"; "ЛИС: выключена" when the link is off.
[[nodiscard]] QString lisPanelText(const session::LisQueueState& state, bool enabled);

}  // namespace torvel::app
