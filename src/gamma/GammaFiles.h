#pragma once
// The gamma files: the Downloadable script and the C arrays this program
// writes, the loader of C arrays, and the reader of 1-D calibration files
// (CGATS text ".cal" with RGB_I, RGB_R, RGB_G, RGB_B columns).
#include "gamma/GammaChip.h"
#include "gamma/GammaTables.h"

#include <string>
#include <string_view>

namespace zu::gamma {

// The program's build date as "Mmm dd yyyy" (from the compiler's date).
std::string BuildDate();
// The same for a date in the compiler's form ("Dec  6 2026" gives "Dec 06 2026").
std::string BuildDateFrom(std::string_view compilerDate);

// The texts of the two file kinds, CR LF line ends.
std::string DownloadableText(const ChipParams& chip, const GammaTables& tables, bool tenBit,
                             const std::string& buildDate);
std::string CArrayText(const ChipParams& chip, const GammaTables& tables, bool tenBit,
                       const std::string& buildDate);

struct LoadResult {
    bool ok = false;     // the tables were filled
    std::string message; // why not, or a warning about a loaded file; empty when clean
};

// Scans C text for up to three brace blocks (red, green, blue; further blocks
// fill blue again) of two-digit (8-bit) or four-digit (10-bit, "0xHH,0xLL")
// hexadecimal entries. Comments are skipped and hex digits may be of either
// case. The tables change only when the text gives all three tables with
// 256 entries each and no value out of range; extra entries are ignored
// with a warning. 8-bit mode fills the 8-bit tables; 10-bit mode the 10-bit
// tables and the 8-bit tables with the values / 4.
LoadResult LoadCArrays(std::string_view text, bool tenBit, GammaTables& tables);

// Reads a calibration file's text: the RGB_I column (inputs 0..1, rising)
// and the three output columns (0..1) are interpolated linearly to 256
// levels, then scaled to 0..255 (8-bit) and 0..1023 (10-bit). The tables
// change only when the whole file is sound.
LoadResult LoadCalibration(std::string_view text, GammaTables& tables);

// Reads a file whole; false with a message when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string& text, std::string& message);

} // namespace zu::gamma
