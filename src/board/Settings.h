#pragma once
// Process-wide link settings, stored in the project file and edited in the
// Preference dialog.
#include <string>

namespace zu {

struct LinkSettings {
    int ConnectType = 1; // 0: USB --> I2C dongle, 1: USB --> RS-232
    int BaudRate = 13;   // index into kBaudRates
    std::string Port = "COM1";
    int CharDelay = 10;   // busy-wait units after each character
    int LineDelay = 1000; // ms of silence allowed after CR or ESC
    int DisplayDebugString = 0;

    // The Default Device and its page field.
    int I2CAddress = 0x88;
    int IncludePage = 1;
    int TotalPage = 2;
    int PageIndex = 0xFF;
    int PageIndexS = 0;
    int PageIndexE = 0;
};

} // namespace zu
