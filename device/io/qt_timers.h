// Timers of the state machines on Qt's event loop.
#pragma once

#include <QElapsedTimer>

#include "device/timers.h"

namespace torvel::device::io {

class QtTimerFactory final : public TimerFactory {
  public:
    QtTimerFactory();
    std::unique_ptr<Timer> create(std::function<void()> onFire, bool periodic) override;
    [[nodiscard]] Millis now() const override { return Millis(clock_.elapsed()); }
    // The machines on Qt timers log to the program's categories.
    [[nodiscard]] LogSink& logSink() const override;

  private:
    QElapsedTimer clock_;
};

}  // namespace torvel::device::io
