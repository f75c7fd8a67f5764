#include "tests/support/simulated_links.h"

namespace torvel::device {

SimulatedSerialPort::SimulatedSerialPort(AnalyserModel& model, TimerFactory& timers)
    : model_(model), timers_(timers) {
    delivery_ = timers.create([this] { deliverDue(); }, false);
}

SimulatedSerialPort::~SimulatedSerialPort() = default;

bool SimulatedSerialPort::open() {
    open_ = canOpen;
    return open_;
}

void SimulatedSerialPort::write(const Bytes& bytes) {
    if (!open_) {
        return;
    }
    for (const auto& frame : splitter_.push(bytes, timers_.now())) {
        FrameRecord record;
        for (const auto& reply : model_.onFrame(frame, timers_.now(), &record)) {
            Millis due = timers_.now() + kSimulatedLatency + reply.delay;
            for (const auto& part : reply.parts) {
                pending_.push_back({due, part});
                due += Millis(60);  // a split packet arrives in two receive events
            }
        }
        log.push_back(record);
    }
    if (!pending_.empty() && !delivery_->isActive()) {
        delivery_->start(pending_.front().due - timers_.now());
    }
}

void SimulatedSerialPort::deliverDue() {
    while (!pending_.empty() && pending_.front().due <= timers_.now()) {
        const Bytes bytes = pending_.front().bytes;
        pending_.pop_front();
        if (open_ && receiver_) {
            receiver_(bytes);
        }
    }
    if (!pending_.empty()) {
        delivery_->start(pending_.front().due - timers_.now());
    }
}

SimulatedTcpClient::SimulatedTcpClient(AnalyserModel& model, TimerFactory& timers)
    : model_(model), timers_(timers) {
    connect_ = timers.create(
        [this] {
            if (refuse) {
                if (onFailed_) {
                    onFailed_();
                }
                return;
            }
            connected_ = true;
            if (onConnected_) {
                onConnected_();
            }
        },
        false);
}

SimulatedTcpClient::~SimulatedTcpClient() = default;

void SimulatedTcpClient::setHandlers(std::function<void()> connected, std::function<void()> failed) {
    onConnected_ = std::move(connected);
    onFailed_ = std::move(failed);
}

void SimulatedTcpClient::connectToHost(const std::string&, int) {
    connect_->start(Millis(10));
}

bool SimulatedTcpClient::write(const Bytes& bytes) {
    if (!connected_) {
        return false;
    }
    for (const auto& frame : splitter_.push(bytes, timers_.now())) {
        FrameRecord record;
        for (const auto& reply : model_.onFrame(frame, timers_.now(), &record)) {
            for (const auto& part : reply.parts) {
                inFlight_.push_back({timers_.now() + kSimulatedLatency + reply.delay, part});
            }
        }
        log.push_back(record);
    }
    return true;
}

Bytes SimulatedTcpClient::readAll() {
    Bytes out;
    while (!inFlight_.empty() && inFlight_.front().due <= timers_.now()) {
        out.insert(out.end(), inFlight_.front().bytes.begin(), inFlight_.front().bytes.end());
        inFlight_.pop_front();
    }
    return out;
}

}  // namespace torvel::device
