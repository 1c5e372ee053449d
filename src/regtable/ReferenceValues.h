#pragma once
// Reference values from a file: one that a register dump wrote earlier (Table,
// Downloadable or Firmware format) or a Downloadable script. zu-cli's
// "dump --only-difference" compares against them.
#include "regtable/RegisterSave.h"
#include "regtable/RegisterValues.h"

#include <istream>
#include <string>

namespace zu {

// Sets values.reference for every register the file gives for the Default
// Device; other references are left alone. The format is recognised from the
// text: "(Page " headers make a Table, lines of "0x" pairs a Firmware file,
// anything else is read as a Downloadable script ("c" lines change the
// device, a write of the page register changes the page, as on the board).
// The page lines that the saves write hold the bare page number and say so in
// their comment ("w FF 01  ; Page 01"); they are read as that page.
// Returns how many values were taken. A line of a script or a table whose
// number cannot be read takes nothing; the first such line goes to problem
// ("line 3: w 11 ZZ"), if given. (A Firmware file's bad lines are dropped by
// its conversion.)
int ReadReferenceValues(std::istream& in, const PageSettings& settings, RegisterValues& values,
                        std::string* problem = nullptr);

} // namespace zu
