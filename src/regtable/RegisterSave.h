#pragma once
// The register save formats (Table, Downloadable, Firmware), the reference
// script rewrite and the Save Registers flow. Texts are built in memory with
// CR LF line ends and written to a temporary file that is renamed into place,
// so a failed save never leaves half a file behind.
#include "board/Settings.h"
#include "regtable/RegisterValues.h"

#include <functional>
#include <istream>
#include <string>

namespace zu {

class IPrompts;

enum class SaveFormat { Table = 0, Downloadable = 1, Firmware = 2 };

struct SaveTime {
    int hour = 0, minute = 0, month = 1, day = 1, year = 2000;
};
SaveTime LocalSaveTime();

// What the formats need of the Default Device's settings.
struct PageSettings {
    int i2cAddress = 0x88;
    bool pagesInUse = true;
    int pageIndex = 0xFF;
    int pageBitHigh = 0; // PageIndexS
    int pageBitLow = 0;  // PageIndexE
};
PageSettings PageSettingsOf(const LinkSettings& settings);

// The two title lines of both Table formats.
std::string TableTitle(const SaveTime& time);

// The two header lines, the sixteen rows and the empty line of one page of a
// Table; a register that shown(index) refuses comes out as " --".
void AppendTableBlock(std::string& out, const RegisterValues& values, int page,
                      const std::function<bool(int)>& shown);

// Every valid register of every page that has one; a register never read
// shows " --" in the Table and is left out of the other two, as is a page
// without any register read. "Only Difference" has no effect on the Table
// format.
std::string TableText(const RegisterValues& values, const SaveTime& time);
std::string DownloadableText(const RegisterValues& values, int pageIndex, bool onlyDifference);
std::string FirmwareText(const RegisterValues& values, int pageIndex, bool onlyDifference);

// Copies a Downloadable reference script, replacing the values of its "w"
// lines for the I2C address by current values (a register never read keeps
// the reference's value). A "w" line without a usable
// index or value (missing, not hexadecimal, beyond a byte) is copied like any
// other line. Lines of any length are handled whole. A page register write
// naming a page beyond the table counts as its last page, as a read-back from
// the chip does.
// replaced, when given, counts the lines that took a current value: none
// means the reference has no "w" line the table could fill (a script of ")"
// lines, another device), so the output is a mere copy.
std::string RewriteReference(std::istream& reference, const RegisterValues& values,
                             const PageSettings& settings, bool firmware, bool onlyDifference,
                             int* replaced = nullptr);

// One line of any length; the same line ends as ReadTextLine (CR LF, CR, LF,
// NUL). False when the input ended before any character.
bool ReadWholeLine(std::istream& in, std::string& line);

// name with ".txt" appended when its file name has no extension.
std::string WithTxtExtension(const std::string& name);

// Whether a typed output name names a file: one that is empty, blank or ends
// in a folder separator would only become a hidden ".txt" (and next time
// ".txt.txt").
bool NamesAFile(const std::string& name);

// The message for a name that names no file: "Cannot open file [...]" with
// the reason on a second line.
std::string NoFileNameMessage(const std::string& name);

// The Save button of the Save Registers dialog.
struct SaveRegistersRequest {
    std::string fileName; // as in the box; relative names lie in the project folder
    SaveFormat format = SaveFormat::Downloadable;
    bool onlyDifference = false;
    bool useReference = false; // "Save as below Reference" (not for Table)
    std::string referenceFile; // as stored in the project
};

enum class SaveOutcome {
    Saved,
    NoTable,             // message shown; the dialog stays
    CannotOpenFile,      // message shown; the dialog stays
    NoFileName,          // the name box names no file: message shown; the dialog stays
    CannotOpenReference, // message shown; the dialog closes, no file written
};

struct SaveRegistersResult {
    SaveOutcome outcome = SaveOutcome::Saved;
    std::string fileName; // the box's name, with ".txt" when it had no extension
    std::string path;     // where the file went
    // A reference save: the lines that took a current value (-1 otherwise).
    int referenceLinesReplaced = -1;
};

// table is null when the register table window is not open.
SaveRegistersResult SaveRegisters(const RegisterValues* table, const SaveRegistersRequest& request,
                                  const LinkSettings& settings, const std::string& projectFolder,
                                  const SaveTime& time, IPrompts& prompts);

} // namespace zu
