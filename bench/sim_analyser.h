// The analysers of the window benchmarks: the in-process model on the manual
// clock, with a start 3 s after the first request, behind a serial link whose
// messages go nowhere.
#pragma once

#include "device/analyser_model.h"
#include "device/link_io.h"
#include "device/serial_link.h"
#include "tests/support/manual_clock.h"
#include "tests/support/simulated_links.h"

namespace torvel::bench {

struct QuietLinks final : device::LinkObserver {
    void showError(std::string_view) override {}
    void showInformation(std::string_view) override {}
    void setLinkStatus(std::string_view) override {}
    void linkStateChanged() override {}
};

inline device::AnalyserConfig workedAnalyser() {
    device::AnalyserConfig c;
    c.curve = device::workedCurve();
    c.startDelay = device::Millis(3000);
    return c;
}

// One analyser on its port; `linkModel` is its link's open and close sequence (1 or 2).
struct SimAnalyser {
    SimAnalyser(int linkModel, device::ManualClock& clock, device::LinkObserver& ui)
        : model(workedAnalyser()), port(model, clock), link(linkModel, port, clock, ui) {
        port.setReceiver([this](std::span<const std::uint8_t> b) { link.onReceive(b); });
    }
    SimAnalyser(const SimAnalyser&) = delete;
    SimAnalyser& operator=(const SimAnalyser&) = delete;

    device::AnalyserModel model;
    device::SimulatedSerialPort port;
    device::SerialLink link;
};

}  // namespace torvel::bench
