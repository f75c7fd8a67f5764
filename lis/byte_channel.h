// A byte stream to the laboratory information system (a TCP connection or a serial line) as
// the exchange machines of this folder see it. The channel only acts; whoever owns it feeds
// what happens on the line into the machine through ChannelEvents, on the machine's thread.
#pragma once

#include <string>
#include <string_view>

namespace torvel::lis {

class ByteChannel {
  public:
    virtual ~ByteChannel() = default;
    // Starts opening; ChannelEvents::onOpened or onClosed(error) follows later, never from
    // within open() itself.
    virtual void open() = 0;
    // Closes at once; a close asked for here is not reported back through onClosed.
    virtual void close() = 0;
    virtual void write(std::string_view bytes) = 0;
    [[nodiscard]] virtual bool isOpen() const = 0;
};

// What the channel's owner tells the machine.
class ChannelEvents {
  public:
    virtual ~ChannelEvents() = default;
    virtual void onOpened() = 0;
    virtual void onBytes(std::string_view bytes) = 0;
    // The line closed or could not be opened; `error` says why (may be empty).
    virtual void onClosed(const std::string& error) = 0;
};

}  // namespace torvel::lis
