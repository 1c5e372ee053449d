#pragma once
// Which registers a panel uses: the register list and the bit map of the
// Registers window, and the used map its register save needs.
#include "panels/PanelConfig.h"
#include "regtable/PanelRegisterSave.h"

#include <string>
#include <vector>

namespace zu::panels {

// One line per component: device, fields, indirect ports, captions.
std::vector<std::string> RegisterListLines(const PanelConfig& config, const std::string& caption);
// Every bit of the Default Device (defaultAddress) the components use, page
// by page.
std::vector<std::string> BitMapLines(const PanelConfig& config, const std::string& caption,
                                     int defaultAddress);
// The registers of device slot 0 the components use, with their captions as
// comments; full indices from 4096 on are left out.
PanelUsedMap BuildUsedMap(const PanelConfig& config);

} // namespace zu::panels
