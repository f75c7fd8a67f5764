// Connecting the Qt port and client to the link machines that use them.
#pragma once

#include "device/io/qt_serial_port.h"
#include "device/io/qt_tcp_client.h"
#include "device/serial_link.h"
#include "device/wifi_link.h"

namespace torvel::device::io {

// Received bytes become the link's receive events; a lost device closes the link.
void attach(QtSerialPort& port, SerialLink& link);
// The connect result and a peer's close go to the link.
void attach(QtTcpClient& client, WifiLink& link);

}  // namespace torvel::device::io
