#pragma once
// Texts of the File Format Convertor, exactly as users see them.
#include <string>

namespace zu::texts {
inline constexpr const char* kConvertorCaption = "File Format Convertor";
inline constexpr const char* kTextFormatFileName = "Text Format File Name";
inline constexpr const char* kCFormatFileName = "'C' Format File Name";
inline constexpr const char* kTableFileName = "Table File Name";
inline constexpr const char* kDownloadableFileName = "Downloadable File Name";
inline constexpr const char* kConvertTextToC = "Convert Text to 'C' format";
inline constexpr const char* kConvertCToText = "Convert 'C' to Text format";
// Table mode's one conversion: a Table dump into a Downloadable script.
inline constexpr const char* kConvertTableToText = "Convert Table to Downloadable format";
inline constexpr const char* kEnterDownloadableFilename = "Enter Downloadable Filename";
inline constexpr const char* kEnterFirmwareFilename = "Enter Firmware Filename";
inline constexpr const char* kConvertFilter =
    "Text File (*.TXT)|*.txt|C File (*.C, *.H, *.INC)|*.c;*.h;*.inc|All Files (*.*)|*.*";

inline constexpr const char* kCannotOpenInputFile = "Cannot open Input file...";
inline constexpr const char* kCannotOpenOutputFile = "Cannot open Output file...";
inline constexpr const char* kCannotOpenFirmwareFile = "Cannot open Firmware file...";
inline constexpr const char* kCannotOpenDownloadableFile = "Cannot open Downloadable file...";

// The terminal line after a conversion that wrote its output; the window
// closes at once, so this is where the user learns where the file went.
inline std::string ConvertedLine(const std::string& in, const std::string& out) {
    return ">>> Converted " + in + " into " + out;
}
} // namespace zu::texts
