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

// The rate index a connection type runs at: 300 baud for the dongle's I2C
// mode, else the stored rate.
inline int BaudIndexFor(int connectType, int baudRate) {
    return connectType == 0 ? kBaudIndexI2c : baudRate;
}

} // namespace zu
