// Where the state machines write their log lines: links, the set-up machine and
// the study run are given a sink with their timers. The program sends the lines
// to its logging categories; without one they go nowhere.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace torvel::device {

enum class LogCategory { Link, Calibration, Run, Lis };
// Debug: the frame trace and every reading; Info: what happened; Warning: what went wrong.
enum class LogLevel { Debug, Info, Warning };

class LogSink {
  public:
    virtual ~LogSink() = default;
    // Whether a line would be kept: callers skip building lines nobody reads.
    [[nodiscard]] virtual bool enabled(LogCategory category, LogLevel level) const = 0;
    virtual void log(LogCategory category, LogLevel level, std::string_view text) = 0;

    // Writes the line only when it is kept; `text` is built only then.
    template <typename MakeText>
    void write(LogCategory category, LogLevel level, MakeText&& text) {
        if (enabled(category, level)) {
            log(category, level, std::forward<MakeText>(text)());
        }
    }

    // The sink that keeps nothing.
    [[nodiscard]] static LogSink& none();
};

// Bytes as upper-case hex pairs separated by spaces ("53 65 6E 64").
[[nodiscard]] std::string hexBytes(std::span<const std::uint8_t> bytes);

}  // namespace torvel::device
