/*
 * Runs the client end of a Telnet link as a state machine fed one byte at a time. receive() splits
 * the server's stream into board data, option verbs and subnegotiations, and queues replies in the
 * same output string as the port commands. The caller moves the bytes: it sends what takeOutput()
 * returns and passes application data through encode() itself. Two option tables, one for each
 * side, decide what is answered, how CR is treated and when port settings may leave.
 */
#include "board/Rfc2217Client.h"

namespace zu {

using namespace telnet;

namespace {

unsigned char parityCode(Parity p) {
    switch (p) {
    case Parity::None:
        return 1;
    case Parity::Odd:
        return 2;
    case Parity::Even:
        return 3;
    case Parity::Mark:
        return 4;
    case Parity::Space:
        return 5;
    }
    // Reached only by a value outside the enumerators, which then counts as no parity.
    return 1;
}

unsigned char stopCode(StopBits s) {
    switch (s) {
    case StopBits::One:
        return 1;
    case StopBits::Two:
        return 2;
    // The codes do not follow the length: one and a half stop bits is 3 while two is 2, so the
    // code cannot be computed from the bit count.
    case StopBits::OneAndHalf:
        return 3;
    }
    return 1;
}

std::string byte(unsigned char b) {
    return std::string(1, static_cast<char>(b));
}

} // namespace

Rfc2217Client::Rfc2217Client() {
    for (auto& s : m_us)
        s = OptionState::No;
    for (auto& s : m_him)
        s = OptionState::No;
}

void Rfc2217Client::start() {
    for (unsigned char opt : {kOptBinary, kOptSga, kOptComPort}) {
        // WantYes makes onVerb take the server's DO as the answer to this offer, so it is not
        // answered again.
        m_us[opt] = OptionState::WantYes;
        sendOption(kWill, opt);
    }
    for (unsigned char opt : {kOptBinary, kOptSga}) {
        m_him[opt] = OptionState::WantYes;
        sendOption(kDo, opt);
    }
}

bool Rfc2217Client::weAccept(unsigned char option) const {
    return option == kOptBinary || option == kOptSga || option == kOptComPort;
}

// The server may send binary and suppress go-ahead; it must not echo, since
// the board echoes every character itself.
bool Rfc2217Client::heMayDo(unsigned char option) const {
    return option == kOptBinary || option == kOptSga;
}

void Rfc2217Client::sendOption(unsigned char verb, unsigned char option) {
    m_out += byte(kIac);
    m_out += byte(verb);
    m_out += byte(option);
}

void Rfc2217Client::sendCommand(unsigned char command, std::string_view value) {
    m_out += byte(kIac);
    m_out += byte(kSb);
    m_out += byte(kOptComPort);
    m_out += byte(command);
    for (char c : value) {
        m_out += c;
        // A single 0xFF in the value would read as the start of IAC SE. A rate of 65280 (00 00 FF
        // 00) therefore goes out as 00 00 FF FF 00.
        if (static_cast<unsigned char>(c) == kIac)
            m_out += c;
    }
    m_out += byte(kIac);
    m_out += byte(kSe);
}

void Rfc2217Client::setBaudRate(std::uint32_t rate) {
    // While the server has not answered, a later rate replaces an earlier one, so only the last is
    // sent.
    m_baud = rate;
    flushHeldSettings();
}

void Rfc2217Client::setDataSize(int bits) {
    m_dataSize = bits;
    flushHeldSettings();
}

void Rfc2217Client::setParity(Parity parity) {
    m_parity = parity;
    flushHeldSettings();
}

void Rfc2217Client::setStopSize(StopBits stop) {
    m_stop = stop;
    flushHeldSettings();
}

void Rfc2217Client::setControl(unsigned char value) {
    // Control values are appended, not replaced, because DTR, RTS and flow control share one
    // command; they go out in the order given.
    m_heldControls += static_cast<char>(value);
    flushHeldSettings();
}

// Sends whatever settings wait, once the server has agreed; forgets them when
// it refused, since no command can reach the port then.
void Rfc2217Client::flushHeldSettings() {
    if (m_comPortRefused) {
        m_baud.reset();
        m_dataSize.reset();
        m_parity.reset();
        m_stop.reset();
        m_heldControls.clear();
        return;
    }
    if (!comPortAgreed())
        return;
    if (m_baud) {
        const std::uint32_t r = *m_baud;
        // Most significant byte first: 115200 is 0x0001C200 and goes out as 00 01 C2 00.
        const char v[4] = {static_cast<char>(r >> 24), static_cast<char>(r >> 16),
                           static_cast<char>(r >> 8), static_cast<char>(r)};
        sendCommand(kSetBaudRate, std::string_view(v, 4));
        // Kept after the held value is cleared, so that baudRateAcknowledged() can compare it with
        // the server's answer.
        m_sentBaud = r;
        m_baud.reset();
    }
    if (m_dataSize) {
        sendCommand(kSetDataSize, byte(static_cast<unsigned char>(*m_dataSize)));
        m_dataSize.reset();
    }
    if (m_parity) {
        sendCommand(kSetParity, byte(parityCode(*m_parity)));
        m_parity.reset();
    }
    if (m_stop) {
        sendCommand(kSetStopSize, byte(stopCode(*m_stop)));
        m_stop.reset();
    }
    for (char c : m_heldControls)
        sendCommand(kSetControl, std::string(1, c));
    m_heldControls.clear();
}

bool Rfc2217Client::purgeReceived() {
    if (!comPortAgreed())
        return false;
    constexpr unsigned char kPurgeReceiveBuffer = 1;
    sendCommand(kPurgeData, byte(kPurgeReceiveBuffer));
    // Data keeps gathering in m_data until the acknowledgement clears it, so a caller that wants
    // only later bytes takes them once purgePending() is false.
    m_purgePending = true;
    return true;
}

// A verb that confirms the current state or answers our own request gets no reply; otherwise two
// ends could acknowledge each other forever. A WILL for echo, for example, finds No, gets DONT and
// leaves the state at No.
void Rfc2217Client::onVerb(unsigned char verb, unsigned char option) {
    OptionState& us = m_us[option];
    OptionState& him = m_him[option];
    switch (verb) {
    case kWill:
        if (him == OptionState::No) {
            if (heMayDo(option)) {
                him = OptionState::Yes;
                sendOption(kDo, option);
            } else {
                sendOption(kDont, option);
            }
        } else if (him != OptionState::Yes) {
            him = OptionState::Yes; // the answer to our DO
        }
        break;
    case kWont:
        // Only an option in use needs its end confirmed; from WantYes this is the refusal of our
        // DO.
        if (him == OptionState::Yes)
            sendOption(kDont, option);
        him = OptionState::No;
        break;
    case kDo:
        if (us == OptionState::No) {
            if (weAccept(option)) {
                us = OptionState::Yes;
                sendOption(kWill, option);
            } else {
                sendOption(kWont, option);
            }
        } else if (us != OptionState::Yes) {
            us = OptionState::Yes; // the answer to our WILL
        }
        // An agreement that follows an earlier refusal is honoured too, but settings given in
        // between were already dropped.
        if (option == kOptComPort && us == OptionState::Yes) {
            m_comPortRefused = false;
            flushHeldSettings();
        }
        break;
    case kDont:
        if (us == OptionState::Yes)
            sendOption(kWont, option);
        // Set before the flush below, so comPortAgreed() is already false when the held settings
        // are dropped.
        us = OptionState::No;
        if (option == kOptComPort) {
            m_comPortRefused = true;
            flushHeldSettings();
        }
        break;
    default:
        break;
    }
}

void Rfc2217Client::onSubnegotiation() {
    if (m_sb.size() < 2 || static_cast<unsigned char>(m_sb[0]) != kOptComPort)
        return;
    const unsigned char command = static_cast<unsigned char>(m_sb[1]);
    // Option, command and four rate bytes make six; a shorter answer leaves the recorded rate as
    // it was.
    if (command == kSetBaudRate + kServerOffset && m_sb.size() >= 6) {
        std::uint32_t r = 0;
        for (int i = 2; i < 6; ++i)
            r = (r << 8) | static_cast<unsigned char>(m_sb[i]);
        m_ackBaud = r;
    }
    // Everything the server sent before this answer was in its buffers
    // or on its way when it purged.
    if (command == kPurgeData + kServerOffset && m_purgePending) {
        m_purgePending = false;
        // Bytes are handled in order, so board data following the acknowledgement in the same read
        // is appended after this and kept.
        m_data.clear();
    }
    // Other answers and the server's notifications (line and modem state)
    // change nothing here.
}

// The parser state lives in members, so a sequence split between two reads continues where it
// stopped.
void Rfc2217Client::receive(std::string_view bytes) {
    for (char ch : bytes) {
        const unsigned char c = static_cast<unsigned char>(ch);
        switch (m_state) {
        case State::Cr:
            // Without binary input the server sends CR as CR NUL.
            m_state = State::Data;
            // Only the NUL is swallowed. Any other byte, IAC included, falls through and is
            // handled as ordinary input.
            if (c == 0)
                break;
            [[fallthrough]];
        case State::Data:
            if (c == kIac) {
                m_state = State::Iac;
            } else {
                m_data += ch;
                // The CR is delivered at once and only the next byte is checked, so a CR that ends
                // a read is not held back.
                if (c == '\r' && m_him[kOptBinary] != OptionState::Yes)
                    m_state = State::Cr;
            }
            break;
        case State::Iac:
            if (c == kIac) {
                m_data += ch;
                m_state = State::Data;
            } else if (c == kWill || c == kWont || c == kDo || c == kDont) {
                m_verb = c;
                m_state = State::Verb;
            } else if (c == kSb) {
                m_sb.clear();
                m_state = State::Sb;
            } else {
                m_state = State::Data; // NOP, GA, break and the like: nothing to do
            }
            break;
        case State::Verb:
            onVerb(m_verb, c);
            m_state = State::Data;
            break;
        case State::Sb:
            if (c == kIac)
                m_state = State::SbIac;
            else if (m_sb.size() < 64) // answers are a few bytes; a runaway one is cut
                m_sb += ch;
            break;
        case State::SbIac:
            // A doubled IAC is one value byte, not the end, and counts against the same length
            // limit.
            if (c == kIac) {
                if (m_sb.size() < 64)
                    m_sb += ch;
                m_state = State::Sb;
            } else {
                // IAC SE ends it; anything else after IAC ends it as well.
                onSubnegotiation();
                m_state = State::Data;
            }
            break;
        }
    }
}

std::string Rfc2217Client::takeData() {
    std::string d;
    d.swap(m_data);
    return d;
}

std::string Rfc2217Client::takeOutput() {
    std::string o;
    o.swap(m_out);
    return o;
}

std::string Rfc2217Client::encode(std::string_view data) const {
    // Read on each call, so data should be encoded when it is about to be sent. Before binary is
    // agreed, "A\r" becomes 41 0D 00; afterwards it stays 41 0D.
    const bool binary = m_us[kOptBinary] == OptionState::Yes;
    std::string out;
    out.reserve(data.size() + 8);
    for (char c : data) {
        out += c;
        if (static_cast<unsigned char>(c) == kIac)
            out += c;
        else if (c == '\r' && !binary)
            out += '\0';
    }
    return out;
}

} // namespace zu
