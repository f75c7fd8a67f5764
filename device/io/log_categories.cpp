#include "device/io/log_categories.h"

#include <QString>

Q_LOGGING_CATEGORY(lcLink, "torvel.link", QtWarningMsg)
Q_LOGGING_CATEGORY(lcCalibration, "torvel.calibration", QtWarningMsg)
Q_LOGGING_CATEGORY(lcRun, "torvel.run", QtWarningMsg)
Q_LOGGING_CATEGORY(lcLis, "torvel.lis", QtWarningMsg)

namespace torvel::device::io {

namespace {

const QLoggingCategory& categoryOf(LogCategory category) {
    switch (category) {
        case LogCategory::Link:
            return lcLink();
        case LogCategory::Calibration:
            return lcCalibration();
        case LogCategory::Run:
            return lcRun();
        case LogCategory::Lis:
            break;
    }
    return lcLis();
}

QtMsgType typeOf(LogLevel level) {
    switch (level) {
        case LogLevel::Debug:
            return QtDebugMsg;
        case LogLevel::Info:
            return QtInfoMsg;
        case LogLevel::Warning:
            break;
    }
    return QtWarningMsg;
}

}  // namespace

bool CategoryLogSink::enabled(LogCategory category, LogLevel level) const {
    return categoryOf(category).isEnabled(typeOf(level));
}

void CategoryLogSink::log(LogCategory category, LogLevel level, std::string_view text) {
    const QLoggingCategory& c = categoryOf(category);
    const QString message = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    switch (level) {
        case LogLevel::Debug:
            qCDebug(c).noquote() << message;
            break;
        case LogLevel::Info:
            qCInfo(c).noquote() << message;
            break;
        case LogLevel::Warning:
            qCWarning(c).noquote() << message;
            break;
    }
}

CategoryLogSink& CategoryLogSink::instance() {
    static CategoryLogSink sink;
    return sink;
}

}  // namespace torvel::device::io
