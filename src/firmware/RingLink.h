#pragma once
// The XMODEM engine's link over the receive path's ring and a writer to the
// port. The writer is a function so that a worker thread can hand its writes
// to the thread that owns the port.
#include "board/ReceivePath.h"
#include "firmware/Xmodem.h"

#include <functional>

namespace zu {

class ReceiveRingLink : public IXmodemLink {
  public:
    using Writer = std::function<bool(const std::uint8_t*, int)>;
    ReceiveRingLink(ReceivePath& rx, Writer writer) : m_rx(rx), m_writer(std::move(writer)) {}

    bool getByte(std::uint8_t& byte) override { return m_rx.RingGetByte(byte); }
    void discardPending() override { m_rx.discardReceiveRing(); }
    bool write(const std::uint8_t* data, int size) override {
        return m_writer && m_writer(data, size);
    }

  private:
    ReceivePath& m_rx;
    Writer m_writer;
};

} // namespace zu
