#include "device/io/port_paths.h"

#include <QDir>
#include <QFileInfo>

#include <functional>

namespace torvel::device::io {

namespace {

constexpr int kLastNumber = 9;

// The device of `number` by the file rule alone, `exists` telling which files there are.
QString ruleDevicePath(int number, const std::function<bool(const QString&)>& exists) {
    const QString acm = QStringLiteral("/dev/ttyACM%1").arg(number - 1);
    return exists(acm) ? acm : QStringLiteral("/dev/ttyUSB%1").arg(number - 1);
}

}  // namespace

QString serialDevicePath(int number, const QString& settingsOverride) {
    const QByteArray env = qgetenv(QStringLiteral("TORVEL_PORT_%1").arg(number).toLatin1().constData());
    if (!env.isEmpty()) {
        return QString::fromLocal8Bit(env);
    }
    if (!settingsOverride.isEmpty()) {
        return settingsOverride;
    }
    return ruleDevicePath(number, [](const QString& file) { return QFileInfo::exists(file); });
}

QStringList presentSerialDevices() {
    QStringList present;
    const QDir dev(QStringLiteral("/dev"));
    for (const QString& name : dev.entryList({QStringLiteral("ttyACM*"), QStringLiteral("ttyUSB*")},
                                             QDir::System | QDir::Files, QDir::Name)) {
        present << dev.filePath(name);
    }
    return present;
}

std::optional<int> firstFreePortNumber(int taken, const QStringList& present) {
    const auto exists = [&present](const QString& file) { return present.contains(file); };
    const QString takenDevice = ruleDevicePath(taken, exists);
    for (int number = 1; number <= kLastNumber; ++number) {
        const QString device = ruleDevicePath(number, exists);
        if (number != taken && device != takenDevice && present.contains(device)) {
            return number;
        }
    }
    return std::nullopt;
}

}  // namespace torvel::device::io
