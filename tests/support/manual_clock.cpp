#include "tests/support/manual_clock.h"

#include <algorithm>

namespace torvel::device {

class ManualClock::ManualTimer final : public Timer {
  public:
    ManualTimer(ManualClock& clock, std::function<void()> onFire, bool periodic)
        : clock_(clock), alive_(clock.alive_), onFire_(std::move(onFire)), periodic_(periodic) {}
    ~ManualTimer() override {
        if (*alive_) {
            clock_.unschedule(this);
        }
    }
    void start(Millis interval) override {
        interval_ = std::max(interval, Millis(0));
        active_ = true;
        clock_.schedule(this, clock_.now_ + interval_);
    }
    void stop() override {
        active_ = false;
        clock_.unschedule(this);
    }
    [[nodiscard]] bool isActive() const override { return active_; }

    void fire() {
        if (periodic_) {
            clock_.schedule(this, clock_.now_ + std::max(interval_, Millis(1)));
        } else {
            active_ = false;
        }
        onFire_();
    }

  private:
    ManualClock& clock_;
    std::shared_ptr<bool> alive_;
    std::function<void()> onFire_;
    bool periodic_;
    bool active_ = false;
    Millis interval_{0};
};

ManualClock::ManualClock() : alive_(std::make_shared<bool>(true)) {}

ManualClock::~ManualClock() {
    *alive_ = false;
}

std::unique_ptr<Timer> ManualClock::create(std::function<void()> onFire, bool periodic) {
    return std::make_unique<ManualTimer>(*this, std::move(onFire), periodic);
}

void ManualClock::schedule(ManualTimer* t, Millis due) {
    unschedule(t);
    queue_.push_back({due, nextOrder_++, t});
}

void ManualClock::unschedule(ManualTimer* t) {
    queue_.erase(std::remove_if(queue_.begin(), queue_.end(), [t](const Entry& e) { return e.timer == t; }),
                 queue_.end());
}

bool ManualClock::fireNextUntil(Millis limit) {
    if (queue_.empty()) {
        return false;
    }
    const auto it = std::min_element(queue_.begin(), queue_.end(), [](const Entry& a, const Entry& b) {
        return a.due != b.due ? a.due < b.due : a.order < b.order;
    });
    if (it->due > limit) {
        return false;
    }
    ManualTimer* t = it->timer;
    now_ = std::max(now_, it->due);
    queue_.erase(it);
    t->fire();
    return true;
}

void ManualClock::advance(Millis d) {
    const Millis limit = now_ + d;
    while (fireNextUntil(limit)) {
    }
    now_ = limit;
}

int ManualClock::runUntilIdle(Millis limit) {
    int steps = 0;
    const Millis until = now_ + limit;
    while (fireNextUntil(until)) {
        ++steps;
    }
    return steps;
}

}  // namespace torvel::device
