#include "lis/hl7_delivery.h"

#include <utility>

#include "lis/hl7.h"
#include "lis/hl7_texts.h"
#include "lis/lis_texts.h"

namespace torvel::lis {

namespace {

void hl7DeliveryLog(device::TimerFactory& timers, device::LogLevel level, std::string text) {
    timers.logSink().write(device::LogCategory::Lis, level, [&] { return std::move(text); });
}

// MSA-2 of a reply, or nothing when the reply is no HL7 message or has no MSA.
std::optional<std::string> hl7ReplyControlId(std::string_view reply) {
    const auto m = parseHl7(reply);
    if (!m) {
        return std::nullopt;
    }
    const Hl7Segment* msa = m->find("MSA");
    if (msa == nullptr) {
        return std::nullopt;
    }
    return m->value(*msa, 2);
}

}  // namespace

std::string linkFailure(const char* what, const std::string& error) {
    return error.empty() ? std::string(what) : std::string(what) + ": " + error;
}

std::string noReplyText(device::Millis timeout) {
    std::string text = texts::kLinkNoReply;
    const auto seconds = (timeout.count() + 999) / 1000;
    text.replace(text.find("%1"), 2, std::to_string(seconds));
    return text;
}

Hl7Delivery::Hl7Delivery(ByteChannel& channel, device::TimerFactory& timers, LinkOptions options)
    : channel_(channel),
      timers_(timers),
      options_(options),
      timer_(timers.create([this] { timeout(); }, false)),
      reader_(1u << 20) {}

Hl7Delivery::~Hl7Delivery() = default;

bool Hl7Delivery::deliver(std::string_view message, std::string controlId, DeliveryDone done) {
    if (busy()) {
        return false;
    }
    expectAck_ = true;
    return start(
        message, std::move(controlId),
        [done = std::move(done)](const std::string* reply, const std::string& failure) {
            if (reply == nullptr) {
                done({DeliveryOutcome::Kind::Failed, failure});
                return;
            }
            std::string error;
            const auto ack = parseAck(*reply, &error);
            if (!ack) {
                done({DeliveryOutcome::Kind::Failed, error});
            } else if (ack->code == "AA" || ack->code == "CA") {
                done({DeliveryOutcome::Kind::Accepted, ack->text});
            } else {
                std::string text = std::string(texts::kHl7Rejected) + " (" + ack->code + ")";
                done({DeliveryOutcome::Kind::Rejected, ack->text.empty() ? text : text + ": " + ack->text});
            }
        });
}

bool Hl7Delivery::lookup(std::string_view message, std::string controlId, std::string patientId,
                         PatientDone done) {
    if (busy()) {
        return false;
    }
    expectAck_ = false;
    return start(message, std::move(controlId),
                 [done = std::move(done), patientId = std::move(patientId)](const std::string* reply,
                                                                            const std::string& failure) {
                     if (reply == nullptr) {
                         done(std::nullopt, failure);
                         return;
                     }
                     std::string error;
                     auto patient = parseRspK22(*reply, patientId, &error);
                     done(std::move(patient), patient ? std::string() : error);
                 });
}

bool Hl7Delivery::start(std::string_view message, std::string controlId, ReplyHandler handler) {
    if (busy()) {
        return false;
    }
    framed_ = mllpFrame(message);
    controlId_ = std::move(controlId);
    handler_ = std::move(handler);
    timer_->start(options_.replyTimeout);
    if (channel_.isOpen()) {
        writeMessage();
    } else {
        state_ = State::Connecting;
        reader_.reset();
        channel_.open();
    }
    return true;
}

void Hl7Delivery::writeMessage() {
    state_ = State::Waiting;
    hl7DeliveryLog(timers_, device::LogLevel::Debug, "HL7: sending " + controlId_);
    channel_.write(framed_);
}

void Hl7Delivery::cancel() {
    timer_->stop();
    state_ = State::Idle;
    handler_ = nullptr;
    channel_.close();
    reader_.reset();
}

void Hl7Delivery::onOpened() {
    if (state_ == State::Connecting) {
        writeMessage();
    }
}

void Hl7Delivery::onBytes(std::string_view bytes) {
    reader_.feed(bytes);
    if (reader_.overflow()) {
        reader_.reset();
        if (busy()) {
            fail(kHl7TooLong);
        } else {
            channel_.close();
        }
        return;
    }
    while (auto reply = reader_.next()) {
        if (state_ != State::Waiting) {
            continue;  // nobody asked: a late answer to an exchange given up
        }
        const auto id = hl7ReplyControlId(*reply);
        if (id && *id != controlId_) {
            hl7DeliveryLog(timers_, device::LogLevel::Info,
                           "HL7: a reply for " + *id + " ignored while waiting for " + controlId_);
            continue;
        }
        std::string error;
        if (!id || (expectAck_ && !parseAck(*reply, &error))) {
            if (!id) {
                (void)parseAck(*reply, &error);
            }
            fail(error.empty() ? std::string(kHl7NoMsa) : error);
            return;
        }
        finish(&*reply, {}, true);
    }
}

void Hl7Delivery::onClosed(const std::string& error) {
    reader_.reset();
    if (!busy()) {
        return;
    }
    const bool connecting = state_ == State::Connecting;
    finish(nullptr, linkFailure(connecting ? texts::kLinkNoConnection : texts::kLinkDropped, error), false);
}

void Hl7Delivery::timeout() {
    if (!busy()) {
        return;
    }
    fail(state_ == State::Connecting ? linkFailure(texts::kLinkNoConnection, {})
                                     : noReplyText(options_.replyTimeout));
}

void Hl7Delivery::fail(const std::string& reason) {
    finish(nullptr, reason, false);
}

void Hl7Delivery::finish(const std::string* reply, const std::string& failure, bool keepLink) {
    timer_->stop();
    state_ = State::Idle;
    if (!keepLink || !options_.persistent) {
        channel_.close();
        reader_.reset();
    }
    hl7DeliveryLog(timers_, reply ? device::LogLevel::Debug : device::LogLevel::Warning,
                   reply ? "HL7: answer to " + controlId_ : "HL7: " + controlId_ + " failed: " + failure);
    auto handler = std::move(handler_);
    handler_ = nullptr;
    if (handler) {
        handler(reply, failure);
    }
}

}  // namespace torvel::lis
