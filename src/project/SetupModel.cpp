/*
 * Moves settings between the project data and the setup fields, without touching a widget.
 * SetupFieldsFrom turns numbers into text and flags; TakeSetup reads the same fields back, decimal
 * or hexadecimal to match, and reports in its result what concerns the caller. The other two
 * functions build display texts.
 */
#include "project/SetupModel.h"

#include "board/Connection.h"
#include "board/Numbers.h"
#include "board/TextUtil.h"

#include <algorithm>

namespace zu {

namespace {

// Text that does not parse leaves the setting alone, so an emptied field keeps the old number.
void TakeDecimal(const std::string& text, int& setting) {
    if (auto v = ReadScanfDecimal(text))
        setting = *v;
}

void TakeHex(const std::string& text, int& setting) {
    if (auto v = ReadScanfHex(text))
        setting = *v;
}

} // namespace

SetupFields SetupFieldsFrom(const ProjectData& project, bool simulation) {
    const LinkSettings& s = project.link;
    SetupFields f;
    f.simulation = simulation;
    // Any stored type other than 0 shows as 1, and TakeSetup then stores that 1.
    f.connectType = s.ConnectType == 0 ? 0 : 1;
    f.charDelay = std::to_string(s.CharDelay);
    f.lineDelay = std::to_string(s.LineDelay);
    f.displayDebug = s.DisplayDebugString != 0;
    f.i2cAddress = HexText(static_cast<unsigned>(s.I2CAddress));
    f.includePage = s.IncludePage != 0;
    f.totalPage = HexText(static_cast<unsigned>(s.TotalPage));
    f.pageIndex = HexText(static_cast<unsigned>(s.PageIndex));
    f.pageIndexS = std::to_string(s.PageIndexS);
    f.pageIndexE = std::to_string(s.PageIndexE);
    for (int i = 0; i < kRegisterTableFiles; ++i) {
        f.registerTable[static_cast<std::size_t>(i)] =
            project.formatRegisterTable[static_cast<std::size_t>(i)];
        f.valid[static_cast<std::size_t>(i)] =
            project.enFormatRegisterTable[static_cast<std::size_t>(i)] != 0;
    }
    return f;
}

std::string SetupCaption(std::string_view projectName) {
    std::string c(setuptext::kSetupFor);
    c += projectName;
    return c;
}

std::string LabelSettingText(int connectType, const std::string& portName, int baudIndex,
                             const PortFormat& format) {
    if (connectType == 0)
        return "I2C (" + portName + ")";
    return PortStatus(false, false, 1, portName, baudIndex, format).settings;
}

SetupOkResult TakeSetup(const SetupFields& fields, bool setupTouched, const std::string& portName,
                        int portBaudIndex, ProjectData& project, bool& projectChanged) {
    SetupOkResult r;
    // In simulation nothing in project is touched, nor is the changed flag.
    if (fields.simulation) {
        r.simulation = true;
        return r;
    }
    LinkSettings& s = project.link;
    s.ConnectType = fields.connectType == 0 ? 0 : 1;
    r.setI2cRate = s.ConnectType == 0;
    s.Port = portName;
    // For I2C the earlier baud index survives, ready for a switch back.
    if (s.ConnectType == 1)
        s.BaudRate = portBaudIndex;

    TakeDecimal(fields.charDelay, s.CharDelay);
    TakeDecimal(fields.lineDelay, s.LineDelay);
    TakeHex(fields.i2cAddress, s.I2CAddress);
    s.IncludePage = fields.includePage ? 1 : 0;
    TakeHex(fields.totalPage, s.TotalPage);
    TakeHex(fields.pageIndex, s.PageIndex);
    TakeDecimal(fields.pageIndexS, s.PageIndexS);
    TakeDecimal(fields.pageIndexE, s.PageIndexE);
    // Must follow the TakeHex for TotalPage, which would otherwise put the field's count back: "4"
    // with pages off ends as 1.
    if (s.IncludePage == 0)
        s.TotalPage = 1;

    for (int i = 0; i < kRegisterTableFiles; ++i) {
        const auto k = static_cast<std::size_t>(i);
        project.formatRegisterTable[k] = fields.registerTable[k];
        project.enFormatRegisterTable[k] = fields.valid[k] ? 1 : 0;
    }
    // The values above are stored either way; an untouched setup leaves a flag that was already
    // true as it is.
    if (setupTouched)
        projectChanged = true;
    // Start 0 with end 2 sets the message flag, 7 with 0 does not. Both values are already stored
    // by now, so the flag does not hold them back.
    r.pageBitsMessage = s.PageIndexS < s.PageIndexE;
    return r;
}

} // namespace zu
