#pragma once
// Texts of the main window's status bar for the connection.
#include "board/Port.h"

#include <string>

namespace zu {

struct PortStatusTexts {
    std::string type;     // panel 0
    std::string state;    // panel 1
    std::string settings; // panel 2
};

// What ShowPortStatus writes into panels 0 to 2.
PortStatusTexts PortStatus(bool simulation, bool open, int connectType, const std::string& name,
                           int baudIndex, const PortFormat& format);

// What went wrong with the port, naming it: "Cannot open /dev/ttyUSB0: No
// such file or directory" (without ": reason" when there is none) and
// "Connection to /dev/ttyUSB0 lost".
std::string PortOpenFailedText(const std::string& name, const std::string& reason);
std::string PortLostText(const std::string& name);

// "Com Port Connection Error" with the failed open named on a second line.
std::string ConnectionErrorMessage(const std::string& name, const std::string& reason);

// The rate index a connection type runs at: 300 baud for the dongle's I2C
// mode, else the stored rate.
inline int BaudIndexFor(int connectType, int baudRate) {
    return connectType == 0 ? kBaudIndexI2c : baudRate;
}

} // namespace zu
