#pragma once
// The Preference dialog's rules without its widgets: the settings as the
// dialog's fields show them, and the fields' text taken back into settings
// on OK. The dialog (project/ui/TFmSetup) only moves text between these and
// its controls.
#include "board/Numbers.h"
#include "board/Port.h"
#include "board/TextUtil.h"
#include "project/ProjectFile.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zu {

namespace setuptext {
inline constexpr std::string_view kPreference = "Preference";
inline constexpr std::string_view kSetupFor = "Setup for ";
inline constexpr std::string_view kPageBitsMessage = "Page Start bit should be bigger than End bit";
inline constexpr std::string_view kRegisterTableFilter = "*.txt|*.txt|All files (*.*)|*.*";
inline constexpr std::string_view kOpenRegisterTableTitle = "Open";
} // namespace setuptext

// The dialog's fields: numbers as the edit boxes hold them.
struct SetupFields {
    bool simulation = false;
    int connectType = 1; // 0 USB --> I2C, 1 USB --> RS-232
    std::string charDelay;
    std::string lineDelay;
    bool displayDebug = false;
    std::string i2cAddress;
    bool includePage = false;
    std::string totalPage;
    std::string pageIndex;
    std::string pageIndexS;
    std::string pageIndexE;
    std::array<std::string, kRegisterTableFiles> registerTable{};
    std::array<bool, kRegisterTableFiles> valid{};
};

// What the dialog shows: delays and page bits in decimal; address, total page
// and page index in upper-case hexadecimal with at least two digits (a
// negative value shows as its 32-bit pattern, as it would be saved).
SetupFields SetupFieldsFrom(const ProjectData& project, bool simulation);

// "Setup for " + project name: the dialog's caption while it is shown.
std::string SetupCaption(std::string_view projectName);

// LabelSetting: for RS-232 the status bar's settings text of the port (as
// if not in Simulation Mode); for I2C "I2C (" + port name + ")".
std::string LabelSettingText(int connectType, const std::string& portName, int baudIndex,
                             const PortFormat& format);

struct SetupOkResult {
    bool simulation = false;      // Simulation Mode after OK
    bool setI2cRate = false;      // the port's rate must become index 2 (300 baud)
    bool pageBitsMessage = false; // show setuptext::kPageBitsMessage
};

// OK. With fields.simulation set, Simulation Mode goes on and nothing else is
// taken (not even setupTouched). Otherwise: ConnectType from the choice;
// Port := portName; with RS-232, BaudRate := portBaudIndex. The number fields
// parse like scanf "%d" (delays, page bits) and "%x" (address, total page,
// page index); a field that does not parse keeps its setting. IncludePage 0
// forces TotalPage 1. The eight paths and valid ticks are taken.
// setupTouched sets projectChanged. PageIndexS < PageIndexE asks for the
// message; the values stay taken.
SetupOkResult TakeSetup(const SetupFields& fields, bool setupTouched, const std::string& portName,
                        int portBaudIndex, ProjectData& project, bool& projectChanged);

// The number fields parse with ReadScanfDecimal and ReadScanfHex (board/Numbers.h,
// included here so callers of this header keep finding them).

} // namespace zu
