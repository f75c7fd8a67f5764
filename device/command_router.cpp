/*
 * Builds the command's frame and sends it over the one link that is up, returning the path taken.
 * The frame is built before the checks, so a text buildFrame rejects is handed to the link as an
 * empty frame.
 */
#include "device/command_router.h"

#include "device/link_texts.h"

namespace torvel::device {

RouteResult routeCommand(std::string_view text, SerialLink& port1, WifiLink& wifi, LinkObserver& observer) {
    const Bytes frame = buildFrame(text);
    const bool port = port1.isOpen();
    const bool tcp = wifi.isConnected();
    if (!port && !tcp) {
        observer.showError(texts::kNotConnected);
        return RouteResult::NotConnected;
    }
    if (port && !tcp) {
        port1.WriteCommanda(frame);
        return RouteResult::SentToPort;
    }
    if (!port && tcp) {
        wifi.writeFrameAndDrain(frame);
        return RouteResult::SentToWifi;
    }
    return RouteResult::BothUpNothingSent;
}

}  // namespace torvel::device
