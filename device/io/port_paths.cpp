#include "device/io/port_paths.h"

#include <QFileInfo>

namespace torvel::device::io {

QString serialDevicePath(int number, const QString& settingsOverride) {
    const QByteArray env = qgetenv(QStringLiteral("TORVEL_PORT_%1").arg(number).toLatin1().constData());
    if (!env.isEmpty()) {
        return QString::fromLocal8Bit(env);
    }
    if (!settingsOverride.isEmpty()) {
        return settingsOverride;
    }
    const QString acm = QStringLiteral("/dev/ttyACM%1").arg(number - 1);
    return QFileInfo::exists(acm) ? acm : QStringLiteral("/dev/ttyUSB%1").arg(number - 1);
}

}  // namespace torvel::device::io
