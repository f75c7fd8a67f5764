// Which device file stands for serial port number 1..9.
//
// Rule: the environment variable TORVEL_PORT_<N> if set (a pseudo-terminal of
// the simulator, say); else the override given by the caller (the settings
// key Com_Port/Device_Port_<N>); else /dev/ttyACM<N-1> when it exists (USB
// virtual COM ports), else /dev/ttyUSB<N-1>.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace torvel::device::io {

[[nodiscard]] QString serialDevicePath(int number, const QString& settingsOverride = {});

// The serial device files present now that a port number can stand for (/dev/ttyACM*, /dev/ttyUSB*).
[[nodiscard]] QStringList presentSerialDevices();

// The first port number 1..9 other than `taken` whose device (by the rule above, with `present` as the
// devices that exist) is present and is not `taken`'s; nothing when there is none.
[[nodiscard]] std::optional<int> firstFreePortNumber(int taken, const QStringList& present);

}  // namespace torvel::device::io
