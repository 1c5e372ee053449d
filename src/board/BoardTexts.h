#pragma once
// The board link's own texts, exactly as the user and the board see them.
#include <string>

namespace zu::texts {
inline constexpr const char* kComPortConnectionError = "Com Port Connection Error";
inline constexpr const char* kSendError = "Send Error";
inline constexpr const char* kReceiveReentered = " @@@@@@@@@@@@@@@@@@@@@@@ ";
inline constexpr const char* kConnected = "Connected";
inline constexpr const char* kDisconnected = "Disconnected";
inline constexpr const char* kSimulation = "Simulation";
inline constexpr const char* kRs232 = "RS-232";
inline constexpr const char* kI2c = "I2C";

// A rate switch (a mode directive, the SPI and I2C flows) on a link that
// keeps the server's rate: a raw tcp:// port.
inline std::string RateCannotChangeMessage(const std::string& port) {
    return "The rate cannot be changed on " + port +
           ": a raw TCP link keeps the serial server's rate. Use rfc2217:// to switch rates"
           " and modes.";
}

// The board hung up (or the adapter was pulled) while a command waited.
inline std::string PortLostText(const std::string& port) {
    return "Connection to " + port + " lost";
}
} // namespace zu::texts
