// Where a one-shot command of the settings buttons goes: port 1 or Wi-Fi.
#pragma once

#include <string_view>

#include "device/link_io.h"
#include "device/serial_link.h"
#include "device/wifi_link.h"

namespace torvel::device {

enum class RouteResult { NotConnected, SentToPort, SentToWifi, BothUpNothingSent };

// Neither link up: "    прибор    \r\nне подключен" and nothing is sent. Port 1
// only: the frame goes to the port. Wi-Fi only: to the connection, then the
// drain. Both up: nothing is sent and nothing is shown.
RouteResult routeCommand(std::string_view text, SerialLink& port1, WifiLink& wifi, LinkObserver& observer);

}  // namespace torvel::device
