// The program's logging categories below the window, and the log sink of the
// state machines on them. Every category is off until the rules switch it on
// (see logging.h).
#pragma once

#include <QLoggingCategory>

#include "device/log_sink.h"

Q_DECLARE_LOGGING_CATEGORY(lcLink)
Q_DECLARE_LOGGING_CATEGORY(lcCalibration)
Q_DECLARE_LOGGING_CATEGORY(lcRun)
Q_DECLARE_LOGGING_CATEGORY(lcLis)

namespace torvel::device::io {

// The machines' lines as messages of their category: debug, info or warning.
class CategoryLogSink final : public LogSink {
  public:
    [[nodiscard]] bool enabled(LogCategory category, LogLevel level) const override;
    void log(LogCategory category, LogLevel level, std::string_view text) override;

    // The one the Qt timers hand to the machines.
    [[nodiscard]] static CategoryLogSink& instance();
};

}  // namespace torvel::device::io
