#include "lis/astm_delivery.h"

#include <utility>

#include "lis/hl7_delivery.h"
#include "lis/lis_texts.h"

namespace torvel::lis {

AstmDelivery::AstmDelivery(ByteChannel& channel, device::TimerFactory& timers, LinkOptions options,
                           astm::Charset charset)
    : channel_(channel),
      options_(options),
      charset_(charset),
      timer_(timers.create([this] { timeout(); }, false)),
      receiver_([this](std::string_view bytes) { channel_.write(bytes); }, timers,
                [this](std::vector<std::string> records) { replied(std::move(records)); }),
      sender_([this](std::string_view bytes) { channel_.write(bytes); }, timers,
              [this](const e1381::E1381Sender::Outcome& outcome) { sent(outcome); }) {
    sender_.setReceiver(&receiver_);
}

AstmDelivery::~AstmDelivery() = default;

void AstmDelivery::setOptions(const LinkOptions& options, astm::Charset charset) {
    options_ = options;
    charset_ = charset;
}

bool AstmDelivery::deliver(const std::vector<std::string>& records, DeliveryDone done) {
    if (busy() || records.empty()) {
        return false;
    }
    done_ = std::move(done);
    return start(records);
}

bool AstmDelivery::lookup(const std::vector<std::string>& query, std::string patientId, PatientDone done) {
    if (busy() || query.empty()) {
        return false;
    }
    lookupDone_ = std::move(done);
    patientId_ = std::move(patientId);
    return start(query);
}

bool AstmDelivery::start(const std::vector<std::string>& records) {
    records_.clear();
    for (const std::string& r : records) {
        records_.push_back(astm::encodeText(r, charset_));
    }
    if (channel_.isOpen()) {
        state_ = State::Sending;
        sender_.send(records_);
    } else {
        state_ = State::Connecting;
        timer_->start(options_.replyTimeout);
        channel_.open();
    }
    return true;
}

void AstmDelivery::cancel() {
    timer_->stop();
    sender_.reset();
    receiver_.reset();
    state_ = State::Idle;
    done_ = nullptr;
    lookupDone_ = nullptr;
    channel_.close();
}

void AstmDelivery::onOpened() {
    if (state_ == State::Connecting) {
        timer_->stop();
        state_ = State::Sending;
        sender_.send(records_);
    }
}

void AstmDelivery::onBytes(std::string_view bytes) {
    if (state_ == State::AwaitingReply) {
        timer_->start(options_.replyTimeout);  // the LIS is talking: its message is on its way
    }
    sender_.onReceive(bytes);
}

void AstmDelivery::onClosed(const std::string& error) {
    sender_.reset();
    receiver_.reset();
    if (!busy()) {
        return;
    }
    const bool connecting = state_ == State::Connecting;
    finish({DeliveryOutcome::Kind::Failed,
            linkFailure(connecting ? texts::kLinkNoConnection : texts::kLinkDropped, error)},
           false);
}

void AstmDelivery::sent(const e1381::E1381Sender::Outcome& outcome) {
    if (state_ != State::Sending) {
        return;
    }
    if (!outcome.done) {
        finish({DeliveryOutcome::Kind::Failed, outcome.reason}, false);
    } else if (lookupDone_) {
        state_ = State::AwaitingReply;
        timer_->start(options_.replyTimeout);
    } else {
        finish({DeliveryOutcome::Kind::Accepted, {}}, true);
    }
}

void AstmDelivery::replied(std::vector<std::string> records) {
    if (state_ != State::AwaitingReply) {
        return;  // a message of the LIS nobody asked for
    }
    for (std::string& r : records) {
        r = astm::decodeText(r, charset_);
    }
    const auto reply = astm::parsePatientReply(records, patientId_);
    timer_->stop();
    state_ = State::Idle;
    if (!options_.persistent) {
        channel_.close();
    }
    auto done = std::move(lookupDone_);
    lookupDone_ = nullptr;
    switch (reply.status) {
        case astm::PatientReply::Status::Found:
            done(reply.patient, {});
            return;
        case astm::PatientReply::Status::WrongPatient:
            done(std::nullopt, texts::kAstmWrongPatient);
            return;
        case astm::PatientReply::Status::NotFound:
            break;
    }
    done(std::nullopt, texts::kAstmPatientNotFound);
}

void AstmDelivery::timeout() {
    if (state_ == State::Connecting) {
        finish({DeliveryOutcome::Kind::Failed, linkFailure(texts::kLinkNoConnection, {})}, false);
    } else if (state_ == State::AwaitingReply && !receiver_.busy()) {
        finish({DeliveryOutcome::Kind::Failed, noReplyText(options_.replyTimeout)}, false);
    } else if (state_ == State::AwaitingReply) {
        timer_->start(options_.replyTimeout);  // the receiver's own 30 s bound ends a stalled message
    }
}

void AstmDelivery::finish(const DeliveryOutcome& outcome, bool keepLink) {
    timer_->stop();
    state_ = State::Idle;
    if (!keepLink || !options_.persistent) {
        sender_.reset();
        receiver_.reset();
        channel_.close();
    }
    auto done = std::move(done_);
    auto lookupDone = std::move(lookupDone_);
    done_ = nullptr;
    lookupDone_ = nullptr;
    if (done) {
        done(outcome);
    } else if (lookupDone) {
        lookupDone(std::nullopt, outcome.text);
    }
}

}  // namespace torvel::lis
