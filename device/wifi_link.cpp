#include "device/wifi_link.h"

#include <algorithm>
#include <charconv>

#include "device/commands.h"
#include "device/link_texts.h"
#include "device/packet.h"

namespace torvel::device {

WifiLink::WifiLink(TcpClient& client, TimerFactory& timers, LinkObserver& observer)
    : client_(client), observer_(observer), log_(timers.logSink()) {
    connectTimeout_ = timers.create(
        [this] {
            if (connecting_) {
                client_.abortConnect();
                onConnectFailed();
            }
        },
        false);
    ledTimer_ = timers.create(
        [this] {
            sendCommand(commands::kLedOn);
            heatTimer_->start(Millis(100));
        },
        false);
    // Ready once the reply to "Heat=1" has been drained, so that it cannot pass for the next reply.
    heatTimer_ = timers.create([this] { sendCommand(commands::kHeatOn); }, false);
    heatOffTimer_ = timers.create(
        [this] {
            sendCommand(commands::kHeatOff);
            drainTimer_->stop();  // nothing is read after the connection closes
            setConnected(false);
            if (client_.isConnected()) {
                client_.disconnectFromHost();
            }
        },
        false);
    drainTimer_ = timers.create([this] { drain(); }, false);
    replyTimer_ = timers.create([this] { replyCheck(); }, false);
    linePoll_ = timers.create(
        [this] {
            if (client_.isConnected()) {
                absorb(readAll());
            }
        },
        true);
    lineTimeout_ = timers.create([this] { replyTimedOut(); }, false);
}

WifiLink::~WifiLink() = default;

void WifiLink::connect(const std::string& address, const std::string& port) {
    if (connected_ || connecting_) {
        return;
    }
    if (address.empty()) {
        observer_.showInformation(texts::kNoServerAddress);
        return;
    }
    if (port.empty()) {
        observer_.showInformation(texts::kNoServerPort);
        return;
    }
    int number = 0;
    const auto [ptr, ec] = std::from_chars(port.data(), port.data() + port.size(), number);
    if (ec != std::errc() || ptr != port.data() + port.size() || number <= 0 || number > 65535) {
        observer_.showError(texts::kCannotConnect);
        return;
    }
    logEvent(LogLevel::Info, "connecting to " + address + ":" + port);
    connecting_ = true;
    connectTimeout_->start(kConnectTimeout);
    client_.connectToHost(address, number);
}

void WifiLink::onConnected() {
    if (!connecting_) {
        return;
    }
    connecting_ = false;
    connectTimeout_->stop();
    logEvent(LogLevel::Info, "connected");
    opening_ = true;
    setConnected(true);
    observer_.setLinkStatus(texts::kWifiConnected);
    ledTimer_->start(Millis(1000));
}

void WifiLink::onConnectFailed() {
    if (!connecting_) {
        return;
    }
    connecting_ = false;
    connectTimeout_->stop();
    logEvent(LogLevel::Warning, "could not connect");
    observer_.showError(texts::kCannotConnect);
}

// The analyser closed the connection: the link is down, whatever was pending stops.
void WifiLink::onDisconnected() {
    ledTimer_->stop();
    heatTimer_->stop();
    opening_ = false;
    heatOffTimer_->stop();
    drainTimer_->stop();
    freeLine();
    if (connected_) {
        logEvent(LogLevel::Warning, "closed by the analyser");
        observer_.setLinkStatus(texts::kWifiDisconnected);
        setConnected(false);
        for (const auto& listener : lostListeners_) {
            listener();
        }
    }
}

void WifiLink::disconnect() {
    if (!connected_ || heatOffTimer_->isActive()) {
        return;
    }
    logEvent(LogLevel::Info, "disconnecting");
    ledTimer_->stop();
    heatTimer_->stop();
    opening_ = false;
    observer_.setLinkStatus(texts::kWifiDisconnected);
    sendCommand(commands::kLedOff);
    heatOffTimer_->start(Millis(100));
}

void WifiLink::closeNow() {
    connectTimeout_->stop();
    ledTimer_->stop();
    heatTimer_->stop();
    opening_ = false;
    heatOffTimer_->stop();
    drainTimer_->stop();
    replyTimer_->stop();
    freeLine();
    if (connecting_) {
        connecting_ = false;
        client_.abortConnect();
    }
    setConnected(false);  // first: the close this causes is not the analyser's
    if (client_.isConnected()) {
        client_.disconnectFromHost();
    }
}

void WifiLink::setConnected(bool connected) {
    if (connected_ != connected) {
        connected_ = connected;
        if (!connected) {
            logEvent(LogLevel::Info, "disconnected");
        }
        observer_.linkStateChanged();
    }
}

void WifiLink::sendCommand(std::string_view text) {
    writeFrameAndDrain(buildFrame(text));
}

void WifiLink::writeFrameAndDrain(const Bytes& frame) {
    if (!connected_ || frame.empty()) {
        return;
    }
    static const Bytes sendFrame = buildFrame(commands::kSend);
    if (write(frame) && frame == sendFrame && line_ == Line::Free) {
        await(nullptr);
    }
    drainTimer_->start(kDrain);
}

bool WifiLink::request(const Bytes& frame, ReplyHandler done) {
    if (!connected_ || frame.empty() || line_ != Line::Free) {
        return false;
    }
    (void)readAll();  // whatever is left over belongs to no request
    if (!write(frame)) {
        return false;
    }
    await(std::move(done));
    return true;
}

void WifiLink::await(ReplyHandler done) {
    line_ = Line::Awaiting;
    done_ = std::move(done);
    reply_.clear();
    linePoll_->start(kReplyPoll);
    lineTimeout_->start(kReplyTimeout);
}

void WifiLink::absorb(const Bytes& bytes) {
    if (line_ == Line::Free || bytes.empty()) {
        return;
    }
    reply_.insert(reply_.end(), bytes.begin(), bytes.end());
    if (reply_.size() < kPacketSize) {
        return;  // the rest is on its way
    }
    const bool late = line_ == Line::Late;
    ReplyHandler done = std::move(done_);
    const Bytes reply = std::move(reply_);
    freeLine();
    if (!late && done) {
        done(reply);
    }
}

void WifiLink::replyTimedOut() {
    if (line_ == Line::Awaiting) {
        logEvent(LogLevel::Info, "reply timed out after " + std::to_string(reply_.size()) + " bytes");
        line_ = Line::Late;
        lineTimeout_->start(kLateReplyWait);
        ReplyHandler done = std::move(done_);
        done_ = nullptr;
        if (done) {
            const Bytes got = reply_;  // what came of it (nothing, or a part); the rest is discarded
            done(got);
        }
    } else {
        freeLine();
    }
}

void WifiLink::freeLine() {
    line_ = Line::Free;
    done_ = nullptr;
    reply_.clear();
    linePoll_->stop();
    lineTimeout_->stop();
}

void WifiLink::drain() {
    if (client_.isConnected()) {
        absorb(readAll());
    }
    if (opening_ && connected_ && !ledTimer_->isActive() && !heatTimer_->isActive()) {
        opening_ = false;
        logEvent(LogLevel::Info, "ready");
        for (const auto& listener : readyListeners_) {
            listener();
        }
    }
}

bool WifiLink::SendMessage(std::string_view text) {
    const Bytes frame = buildFrame(text);
    if (!connected_ || frame.empty() || !write(frame)) {
        for (const auto& listener : sendFailedListeners_) {
            listener();
        }
        observer_.showError(texts::kSendFailed);
        return false;
    }
    finished_ = false;
    replyTimer_->start(kReplyCheck);
    return true;
}

void WifiLink::replyCheck() {
    received_ = false;
    if (!client_.isConnected()) {
        return;  // the exchange stays sent
    }
    otvet_ = readAll();
    answer_.assign(otvet_.begin(),
                   otvet_.begin() + static_cast<std::ptrdiff_t>(std::min(otvet_.size(), kSetupBufferSize)));
    received_ = isValidSetupReply(otvet_);
    finished_ = true;
}

bool WifiLink::write(const Bytes& frame) {
    log_.write(LogCategory::Link, LogLevel::Debug, [&] { return "wifi sent: " + hexBytes(frame); });
    const bool written = client_.write(frame);
    if (!written) {
        logEvent(LogLevel::Warning, "write failed");
    }
    return written;
}

Bytes WifiLink::readAll() {
    Bytes bytes = client_.readAll();
    if (!bytes.empty()) {
        log_.write(LogCategory::Link, LogLevel::Debug, [&] { return "wifi received: " + hexBytes(bytes); });
    }
    return bytes;
}

void WifiLink::logEvent(LogLevel level, std::string_view what) const {
    log_.write(LogCategory::Link, level, [&] { return "wifi " + std::string(what); });
}

Bytes WifiLink::takeArrived() {
    return client_.isConnected() ? readAll() : Bytes{};
}

}  // namespace torvel::device
