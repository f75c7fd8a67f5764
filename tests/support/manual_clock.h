// A clock that only moves when told to: timers fire in due order while the
// clock jumps from one due time to the next. For tests and simulations.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "device/timers.h"

namespace torvel::device {

class ManualClock final : public TimerFactory {
  public:
    ManualClock();
    ~ManualClock() override;

    std::unique_ptr<Timer> create(std::function<void()> onFire, bool periodic) override;
    [[nodiscard]] Millis now() const override { return now_; }
    [[nodiscard]] LogSink& logSink() const override { return *log_; }
    // The machines made after this log to `sink`.
    void setLogSink(LogSink& sink) { log_ = &sink; }

    // Moves the clock forward by `d`, firing every timer that falls due on the way.
    void advance(Millis d);
    // Steps until no timer is active or `limit` is reached; returns the steps taken.
    int runUntilIdle(Millis limit);

  private:
    class ManualTimer;
    friend class ManualTimer;
    struct Entry {
        Millis due;
        std::uint64_t order;  // timers due at the same time fire in the order they were started
        ManualTimer* timer;
    };
    void schedule(ManualTimer* t, Millis due);
    void unschedule(ManualTimer* t);
    bool fireNextUntil(Millis limit);

    Millis now_{0};
    std::uint64_t nextOrder_ = 0;
    std::vector<Entry> queue_;
    std::shared_ptr<bool> alive_;
    LogSink* log_ = &LogSink::none();
};

}  // namespace torvel::device
