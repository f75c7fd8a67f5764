#include "device/log_sink.h"

namespace torvel::device {

namespace {

class NoLog final : public LogSink {
  public:
    [[nodiscard]] bool enabled(LogCategory, LogLevel) const override { return false; }
    void log(LogCategory, LogLevel, std::string_view) override {}
};

}  // namespace

LogSink& LogSink::none() {
    static NoLog sink;
    return sink;
}

std::string hexBytes(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 3);
    for (const std::uint8_t b : bytes) {
        if (!text.empty()) {
            text += ' ';
        }
        text += kDigits[b >> 4];
        text += kDigits[b & 0x0F];
    }
    return text;
}

}  // namespace torvel::device
