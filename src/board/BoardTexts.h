#pragma once
// The board link's own texts, exactly as the user and the board see them.
namespace zu::texts {
inline constexpr const char* kComPortConnectionError = "Com Port Connection Error";
inline constexpr const char* kSendError = "Send Error";
inline constexpr const char* kReceiveReentered = " @@@@@@@@@@@@@@@@@@@@@@@ ";
inline constexpr const char* kConnected = "Connected";
inline constexpr const char* kDisconnected = "Disconnected";
inline constexpr const char* kSimulation = "Simulation";
inline constexpr const char* kRs232 = "RS-232";
inline constexpr const char* kI2c = "I2C";
} // namespace zu::texts
