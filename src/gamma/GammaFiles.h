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

// Reads C text's brace blocks as the red, green and blue tables (further
// blocks fill blue again; the last one counts). C comments are skipped. A
// block whose entries are 0x tokens is read token by token, each a byte
// ("0x0" and "0xff" alike); in 10-bit mode two bytes make an entry, bits 9
// and 8 first ("0x03,0xE8,"). A block without 0x prefixes pairs hex digits:
// two per entry (8-bit), or four with the three characters after the second
// skipped (10-bit). The tables change only when every table has exactly 256
// entries in range for the mode; otherwise the message names the line, the
// table and what it found. 8-bit mode fills the 8-bit tables; 10-bit mode
// the 10-bit tables and the 8-bit tables with the values / 4. A message
// with ok set is a warning.
LoadResult LoadCArrays(std::string_view text, bool tenBit, GammaTables& tables);

// Reads a calibration file's text: the RGB_I column (inputs 0..1, rising)
// and the three output columns (0..1) are interpolated linearly to 256
// levels, then scaled to 0..255 (8-bit) and 0..1023 (10-bit). Keywords are
// words wherever they stand on a line; a data row is the values on one line.
// The tables change only when the whole file is sound; a bad value is
// reported with its row and line.
LoadResult LoadCalibration(std::string_view text, GammaTables& tables);

// Reads a file whole; false with a message when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string& text, std::string& message);

} // namespace zu::gamma
