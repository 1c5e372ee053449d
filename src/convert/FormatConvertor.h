#pragma once
// Register file conversion: a Downloadable script into Firmware-style C pairs
// and back, and a Table dump into a Downloadable script. No board involved.
//
// Input lines are read with the shared ReadTextLine rules (a line ending at
// CR, LF or NUL); a line longer than 10000 characters counts as one line and
// its tail is skipped (ReadScriptLine). Output lines end with CR LF.
//
// Malformed input never stops a conversion; by rule:
//   - text to C: a "w" line whose index or value is missing, is not a
//     hexadecimal number (an optional 0x allowed) or is above FF is dropped;
//   - C to text: the same for the numbers after "0x";
//   - table to text: a value that does not start with a hexadecimal digit
//     (short rows, letters, blanks, "--") is skipped; a "(Page " whose number
//     is missing or above FF starts no block; a line holding "(Page " inside
//     a block ends that block early and starts the next one, so a table with
//     short blocks loses no page.
#include <istream>
#include <ostream>
#include <string>

namespace zu {

enum class ConvertKind {
    TextToC,    // Downloadable (upper file) -> C (lower file)
    CToText,    // C (lower file) -> Downloadable (upper file)
    TableToText // Table (upper file) -> Downloadable (lower file)
};

enum class ConvertResult { Ok, CannotOpenInput, CannotOpenOutput };

void ConvertTextToC(std::istream& in, std::ostream& out);
void ConvertCToText(std::istream& in, std::ostream& out);
void ConvertTableToText(std::istream& in, std::ostream& out);

// Converts the file inPath into outPath. The output is written to a
// temporary file beside it and renamed into place, so a failed conversion
// leaves an existing output as it was; inPath and outPath may be the same
// file. Relative paths are taken as they are (the caller resolves them).
// When the output cannot be written, reason (if given) holds the system's
// reason.
ConvertResult ConvertFile(ConvertKind kind, const std::string& inPath, const std::string& outPath,
                          std::string* reason = nullptr);

// The message for a failed conversion; empty for Ok.
const char* ConvertMessage(ConvertKind kind, ConvertResult result);

} // namespace zu
