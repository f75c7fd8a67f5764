#include "device/io/link_wiring.h"

namespace torvel::device::io {

void attach(QtSerialPort& port, SerialLink& link) {
    port.setReceiver([&link](std::span<const std::uint8_t> bytes) { link.onReceive(bytes); });
    port.setLostHandler([&link] { link.onPortLost(); });
}

void attach(QtTcpClient& client, WifiLink& link) {
    client.setHandlers([&link] { link.onConnected(); }, [&link] { link.onConnectFailed(); },
                       [&link] { link.onDisconnected(); });
}

}  // namespace torvel::device::io
