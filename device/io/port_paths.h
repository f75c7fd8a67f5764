// Which device file stands for serial port number 1..9.
//
// Rule: the environment variable TORVEL_PORT_<N> if set (a pseudo-terminal of
// the simulator, say); else the override given by the caller (the settings
// key Com_Port/Device_Port_<N>); else /dev/ttyACM<N-1> when it exists (USB
// virtual COM ports), else /dev/ttyUSB<N-1>.
#pragma once

#include <QString>

namespace torvel::device::io {

[[nodiscard]] QString serialDevicePath(int number, const QString& settingsOverride = {});

}  // namespace torvel::device::io
