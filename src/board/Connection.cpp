/*
 * Composes the connection's status texts and error messages from plain values, keeping no state
 * and touching no port. PortStatus picks one of three shapes: simulation, I2C (connectType 0) or
 * RS-232. The error texts nest, ConnectionErrorMessage putting its title above the line
 * PortOpenFailedText makes.
 */
#include "board/Connection.h"

#include "board/BoardTexts.h"

namespace zu {

PortStatusTexts PortStatus(bool simulation, bool open, int connectType, const std::string& name,
                           int baudIndex, const PortFormat& format) {
    // Tested first, so the other arguments have no effect in simulation.
    if (simulation)
        return {texts::kSimulation, "-", "-"};
    PortStatusTexts t;
    t.state = open ? texts::kConnected : texts::kDisconnected;
    if (connectType == 0) {
        t.type = texts::kI2c;
        t.settings = name;
        return t;
    }
    // The settings grow left to right: COM1 at 9600 with 8 data bits, no parity, one stop bit and
    // no flow control gives "COM1: 9600-8-N-1  None". A value without a text is left out, so Mark
    // parity there gives "COM1: 9600-8-1  None".
    t.type = texts::kRs232;
    std::string s = name + ": ";
    // Index 0 is a custom rate, which has no text of its own.
    if (baudIndex >= 1 && baudIndex < kBaudRateCount)
        s += std::to_string(kBaudRates[baudIndex]);
    if (format.dataBits >= 5 && format.dataBits <= 8)
        s += "-" + std::to_string(format.dataBits);
    switch (format.parity) {
    case Parity::None:
        s += "-N";
        break;
    case Parity::Odd:
        s += "-O";
        break;
    case Parity::Even:
        s += "-E";
        break;
    case Parity::Mark:
    case Parity::Space:
        break;
    }
    switch (format.stopBits) {
    case StopBits::One:
        s += "-1";
        break;
    case StopBits::OneAndHalf:
        s += "-1.5";
        break;
    case StopBits::Two:
        s += "-2";
        break;
    }
    switch (format.flow) {
    case FlowControl::Hardware:
        s += "  H/W";
        break;
    case FlowControl::Software:
        s += "  S/W";
        break;
    case FlowControl::None:
        s += "  None";
        break;
    case FlowControl::Custom:
        break;
    }
    t.settings = std::move(s);
    return t;
}

std::string PortOpenFailedText(const std::string& name, const std::string& reason) {
    std::string t = "Cannot open " + (name.empty() ? std::string("the port") : name);
    if (!reason.empty())
        t += ": " + reason;
    return t;
}

// Same wording as texts::PortLostText in BoardTexts.h; a change here has to be made there too.
std::string PortLostText(const std::string& name) {
    return "Connection to " + name + " lost";
}

std::string ConnectionErrorMessage(const std::string& name, const std::string& reason) {
    return std::string(texts::kComPortConnectionError) + "\n" + PortOpenFailedText(name, reason);
}

} // namespace zu
