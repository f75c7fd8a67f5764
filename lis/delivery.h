// What the exchange machines (hl7_delivery.h, astm_delivery.h) share: how a delivery ends,
// the answer to a patient look-up and the options of the link.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "device/timers.h"
#include "lis/lis_study.h"

namespace torvel::lis {

struct DeliveryOutcome {
    // Accepted: the LIS acknowledged the message. Rejected: it refused it (HL7 AE/AR/CE/CR);
    // sending it again changes nothing until a person looks. Failed: no verdict (no link, no
    // answer in time, a dropped link, an unreadable reply); worth another attempt later.
    enum class Kind { Accepted, Rejected, Failed };
    Kind kind = Kind::Failed;
    std::string text;  // the LIS's own text (Rejected) or why it failed; Russian, UTF-8
    friend bool operator==(const DeliveryOutcome&, const DeliveryOutcome&) = default;
};
using DeliveryDone = std::function<void(const DeliveryOutcome&)>;

// The patient of a look-up, or nothing and a note saying why.
using PatientDone = std::function<void(std::optional<LisPatient>, const std::string& note)>;

struct LinkOptions {
    bool persistent = true;              // one connection kept open, or one per message
    device::Millis replyTimeout{15000};  // the longest wait for a connection or an answer
};

}  // namespace torvel::lis
