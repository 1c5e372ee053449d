#pragma once
// The client side of Telnet with the COM Port Control option (RFC 2217), as
// a protocol object: bytes from the server in, the board's data and the
// bytes to send back out. No I/O, no clock, no waiting.
//
// It asks for BINARY both ways, SUPPRESS-GO-AHEAD both ways and COM-PORT-
// OPTION, answers the server's own offers (refusing what it does not know),
// and escapes 0xFF (IAC) in both directions, also inside subnegotiations and
// across reads. Port settings given before the server has agreed to
// COM-PORT-OPTION are held and sent when it agrees; a server that refuses the
// option leaves a plain Telnet byte stream, where rates cannot change.
//
// Nothing here waits for an acknowledgement: a server may never acknowledge
// a command (ser2net serving a pseudo-terminal does not acknowledge DTR and
// RTS, which a pty lacks), so acknowledgements are only recorded. The one
// that changes what is received is PURGE-DATA's: the board's data before it
// is what the server held when it purged, and is dropped.
#include "board/Port.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zu {

namespace telnet {
inline constexpr unsigned char kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251,
                               kSb = 250, kSe = 240;
inline constexpr unsigned char kOptBinary = 0, kOptEcho = 1, kOptSga = 3, kOptComPort = 44;
// COM-PORT-OPTION commands, client to server; the server answers with +100.
inline constexpr unsigned char kSetBaudRate = 1, kSetDataSize = 2, kSetParity = 3, kSetStopSize = 4,
                               kSetControl = 5, kPurgeData = 12;
inline constexpr unsigned char kServerOffset = 100;
// SET-CONTROL values.
inline constexpr unsigned char kControlNoFlow = 1, kControlXonXoff = 2, kControlHardware = 3,
                               kControlDtrOn = 8, kControlDtrOff = 9, kControlRtsOn = 11,
                               kControlRtsOff = 12;
} // namespace telnet

class Rfc2217Client {
  public:
    // Where an option stands on one side (RFC 1143, without the queue bit).
    enum class OptionState { No, Yes, WantYes, WantNo };

    Rfc2217Client();

    // Queues the client's opening offers. Call once, on connecting.
    void start();

    // Port settings: sent now when the server has agreed to COM-PORT-OPTION,
    // held until it does while it has not answered, dropped when it refused.
    void setBaudRate(std::uint32_t rate);
    void setDataSize(int bits);
    void setParity(Parity parity);
    void setStopSize(StopBits stop);
    // One SET-CONTROL value (telnet::kControl...).
    void setControl(unsigned char value);

    // Bytes from the server.
    void receive(std::string_view bytes);
    // The board's data received so far, taken once.
    std::string takeData();
    // Bytes to send to the server (answers, commands), taken once.
    std::string takeOutput();
    bool hasOutput() const { return !m_out.empty(); }

    // Asks the server to drop what it holds of the board's data
    // (PURGE-DATA, its receive buffer), when it has agreed to COM-PORT-
    // OPTION; false when it has not (nothing is sent). The board's data up
    // to the server's acknowledgement is dropped here as it arrives, so
    // takeData() gives only what the board sent after the purge.
    bool purgeReceived();
    // A purge asked for and not yet acknowledged.
    bool purgePending() const { return m_purgePending; }

    // The application's bytes as they go on the wire: 0xFF doubled, and a CR
    // followed by NUL while the server has not agreed to binary input.
    std::string encode(std::string_view data) const;

    // True when the server agreed to COM-PORT-OPTION: rates reach the port.
    bool comPortAgreed() const { return m_us[telnet::kOptComPort] == OptionState::Yes; }
    // True when the server refused it (DONT COM-PORT-OPTION).
    bool comPortRefused() const { return m_comPortRefused; }
    // True once the server answered the COM-PORT-OPTION offer either way.
    bool negotiated() const { return comPortAgreed() || m_comPortRefused; }
    OptionState us(unsigned char option) const { return m_us[option]; }
    OptionState him(unsigned char option) const { return m_him[option]; }

    // The rate the server last acknowledged, if any.
    std::optional<std::uint32_t> acknowledgedBaudRate() const { return m_ackBaud; }
    // The rate last asked for was acknowledged.
    bool baudRateAcknowledged() const {
        return m_sentBaud && m_ackBaud && *m_sentBaud == *m_ackBaud;
    }

  private:
    enum class State { Data, Cr, Iac, Verb, Sb, SbIac };

    void sendOption(unsigned char verb, unsigned char option);
    void sendCommand(unsigned char command, std::string_view value);
    void flushHeldSettings();
    void onVerb(unsigned char verb, unsigned char option);
    void onSubnegotiation();
    bool weAccept(unsigned char option) const;
    bool heMayDo(unsigned char option) const;

    State m_state = State::Data;
    unsigned char m_verb = 0;
    std::string m_sb;
    std::string m_data;
    std::string m_out;
    OptionState m_us[256];
    OptionState m_him[256];
    bool m_comPortRefused = false;

    std::optional<std::uint32_t> m_baud, m_sentBaud, m_ackBaud;
    std::optional<int> m_dataSize;
    std::optional<Parity> m_parity;
    std::optional<StopBits> m_stop;
    std::string m_heldControls;
    bool m_purgePending = false;
};

} // namespace zu
