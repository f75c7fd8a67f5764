// A byte channel for the exchange machines' tests: it records what is written and opens or
// closes only when the test says so.
#pragma once

#include <string>
#include <string_view>

#include "lis/byte_channel.h"

namespace torvel::lis::testing {

class FakeChannel final : public ByteChannel {
  public:
    void open() override { ++opens; }
    void close() override {
        if (isOpen_) {
            ++closes;
        }
        isOpen_ = false;
    }
    void write(std::string_view bytes) override { written += bytes; }
    [[nodiscard]] bool isOpen() const override { return isOpen_; }

    // The test opens it and tells the machine.
    void opened(ChannelEvents& machine) {
        isOpen_ = true;
        machine.onOpened();
    }
    void dropped(ChannelEvents& machine, const std::string& error) {
        isOpen_ = false;
        machine.onClosed(error);
    }
    std::string take() { return std::exchange(written, {}); }

    int opens = 0;
    int closes = 0;
    std::string written;

  private:
    bool isOpen_ = false;
};

}  // namespace torvel::lis::testing
