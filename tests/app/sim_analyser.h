// An in-process analyser on the manual clock, wired to a serial link as the
// program's port n would be: for page tests that run in simulated time.
#pragma once

#include "../device/fake_links.h"
#include "device/analyser_model.h"
#include "device/serial_link.h"
#include "tests/support/manual_clock.h"
#include "tests/support/simulated_links.h"

namespace torvel::app::testing {

struct SimAnalyser {
    SimAnalyser(device::ManualClock& clock, device::testing::RecordingObserver& ui, int n,
                device::AnalyserConfig config)
        : model(std::move(config)), port(model, clock), link(n, port, clock, ui) {
        port.setReceiver([this](std::span<const std::uint8_t> b) { link.onReceive(b); });
    }
    device::AnalyserModel model;
    device::SimulatedSerialPort port;
    device::SerialLink link;
};

// The worked curve, the needle lowered 3 s after the first "Send".
inline device::AnalyserConfig workedAnalyser() {
    device::AnalyserConfig c;
    c.curve = device::workedCurve();
    c.startDelay = device::Millis(3000);
    return c;
}

}  // namespace torvel::app::testing
