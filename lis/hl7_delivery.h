// One HL7 message at a time to the LIS over MLLP: the result message and its acknowledgement,
// or the patient query and its reply. The answer is the first reply whose MSA-2 names the
// message's control id; a reply for another id (a late answer to an earlier attempt) is
// ignored. Anything else that is not a readable answer ends the exchange as failed and the
// connection is closed, so that the next attempt starts on a clean stream.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "device/timers.h"
#include "lis/byte_channel.h"
#include "lis/delivery.h"
#include "lis/mllp.h"

namespace torvel::lis {

class Hl7Delivery final : public ChannelEvents {
  public:
    Hl7Delivery(ByteChannel& channel, device::TimerFactory& timers, LinkOptions options);
    ~Hl7Delivery() override;
    Hl7Delivery(const Hl7Delivery&) = delete;
    Hl7Delivery& operator=(const Hl7Delivery&) = delete;

    // Used from the next exchange on.
    void setOptions(const LinkOptions& options) { options_ = options; }

    // Sends `message` (unframed; its MSH-10 is `controlId`) and reads the acknowledgement.
    // False, and no outcome, while another exchange is on its way.
    bool deliver(std::string_view message, std::string controlId, DeliveryDone done);
    // Sends a QBP^Q22 for `patientId` and reads the RSP^K22.
    bool lookup(std::string_view message, std::string controlId, std::string patientId, PatientDone done);

    [[nodiscard]] bool busy() const { return state_ != State::Idle; }
    // Drops the exchange on its way without a word to its caller, and closes the link.
    void cancel();

    void onOpened() override;
    void onBytes(std::string_view bytes) override;
    void onClosed(const std::string& error) override;

  private:
    enum class State { Idle, Connecting, Waiting };
    // The reply (nullptr when the exchange failed, with the reason in `failure`).
    using ReplyHandler = std::function<void(const std::string* reply, const std::string& failure)>;

    bool start(std::string_view message, std::string controlId, ReplyHandler handler);
    void writeMessage();
    void timeout();
    void fail(const std::string& reason);
    void finish(const std::string* reply, const std::string& failure, bool keepLink);

    ByteChannel& channel_;
    device::TimerFactory& timers_;
    LinkOptions options_;
    std::unique_ptr<device::Timer> timer_;
    MllpReader reader_;
    State state_ = State::Idle;
    std::string framed_;
    std::string controlId_;
    bool expectAck_ = false;  // the answer must be an acknowledgement (not a query's reply)
    ReplyHandler handler_;
};

// "Нет связи с ЛИС: <error>" and the like, as the machines word a failure of the link.
[[nodiscard]] std::string linkFailure(const char* what, const std::string& error);
[[nodiscard]] std::string noReplyText(device::Millis timeout);

}  // namespace torvel::lis
