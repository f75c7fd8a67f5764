// Time for the state machines: timers are made by a factory that the caller
// injects (Qt timers in the program, a manual clock in tests). The factory also
// carries the machines' log sink, so that whoever gives a machine its time gives
// it its log too.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "device/log_sink.h"

namespace torvel::device {

using Millis = std::chrono::milliseconds;

class Timer {
  public:
    virtual ~Timer() = default;
    // (Re)starts the timer: it fires after `interval`, and again every
    // `interval` when it is periodic.
    virtual void start(Millis interval) = 0;
    virtual void stop() = 0;
    [[nodiscard]] virtual bool isActive() const = 0;
};

class TimerFactory {
  public:
    virtual ~TimerFactory() = default;
    // A timer that calls `onFire` on the machine's thread.
    [[nodiscard]] virtual std::unique_ptr<Timer> create(std::function<void()> onFire, bool periodic) = 0;
    // Time since an arbitrary start, for logs and time stamps.
    [[nodiscard]] virtual Millis now() const = 0;
    // Where the machines made with these timers log; nowhere unless the factory has a sink.
    [[nodiscard]] virtual LogSink& logSink() const { return LogSink::none(); }
};

}  // namespace torvel::device
