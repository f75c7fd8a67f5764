#include "device/io/qt_timers.h"

#include <QTimer>

#include "device/io/log_categories.h"

namespace torvel::device::io {

namespace {

class QtTimer final : public Timer {
  public:
    QtTimer(std::function<void()> onFire, bool periodic) : onFire_(std::move(onFire)) {
        timer_.setSingleShot(!periodic);
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] { onFire_(); });
    }
    void start(Millis interval) override { timer_.start(static_cast<int>(interval.count())); }
    void stop() override { timer_.stop(); }
    [[nodiscard]] bool isActive() const override { return timer_.isActive(); }

  private:
    std::function<void()> onFire_;
    QTimer timer_;
};

}  // namespace

QtTimerFactory::QtTimerFactory() {
    clock_.start();
}

LogSink& QtTimerFactory::logSink() const {
    return CategoryLogSink::instance();
}

std::unique_ptr<Timer> QtTimerFactory::create(std::function<void()> onFire, bool periodic) {
    return std::make_unique<QtTimer>(std::move(onFire), periodic);
}

}  // namespace torvel::device::io
