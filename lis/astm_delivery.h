// One ASTM message at a time to the LIS over E1381: the records of a study, or the patient
// query and the LIS's reply message. E1381 has no answer of the application: a message whose
// every frame the LIS acknowledged is accepted. Records are given in UTF-8 and go on the line
// in the link's character set.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "device/timers.h"
#include "lis/astm.h"
#include "lis/byte_channel.h"
#include "lis/delivery.h"
#include "lis/e1381.h"

namespace torvel::lis {

class AstmDelivery final : public ChannelEvents {
  public:
    AstmDelivery(ByteChannel& channel, device::TimerFactory& timers, LinkOptions options,
                 astm::Charset charset);
    ~AstmDelivery() override;
    AstmDelivery(const AstmDelivery&) = delete;
    AstmDelivery& operator=(const AstmDelivery&) = delete;

    void setOptions(const LinkOptions& options, astm::Charset charset);

    bool deliver(const std::vector<std::string>& records, DeliveryDone done);
    // Sends the query records and waits (the reply timeout) for the LIS's message with the P record.
    bool lookup(const std::vector<std::string>& query, std::string patientId, PatientDone done);

    [[nodiscard]] bool busy() const { return state_ != State::Idle; }
    void cancel();

    void onOpened() override;
    void onBytes(std::string_view bytes) override;
    void onClosed(const std::string& error) override;

  private:
    enum class State { Idle, Connecting, Sending, AwaitingReply };

    bool start(const std::vector<std::string>& records);
    void sent(const e1381::E1381Sender::Outcome& outcome);
    void replied(std::vector<std::string> records);
    void timeout();
    void finish(const DeliveryOutcome& outcome, bool keepLink);

    ByteChannel& channel_;
    LinkOptions options_;
    astm::Charset charset_;
    std::unique_ptr<device::Timer> timer_;
    e1381::E1381Receiver receiver_;
    e1381::E1381Sender sender_;
    State state_ = State::Idle;
    std::vector<std::string> records_;  // in the link's character set
    DeliveryDone done_;
    PatientDone lookupDone_;
    std::string patientId_;
};

}  // namespace torvel::lis
