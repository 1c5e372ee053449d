/*
 * Supplies the fixed texts of project handling as compile-time views on string literals, so they
 * need no setup and stay valid for the whole run. Small inline functions put a path or name
 * between square brackets to complete a message. ProjectState.cpp takes the project names, the
 * extension and the unsaved path from here. The file keys are part of the on-disk format: after a
 * key is changed, older files lose that value, since a missing key leaves the setting as it was.
 */
#pragma once
// The project subsystem's own texts: file keys, messages, captions and dialog
// strings. They stand exactly as users and existing project files know them.
#include <array>
#include <string>
#include <string_view>

namespace zu {

// First line of every project file; a file is a project when its first line
// holds this text anywhere.
inline constexpr std::string_view kProjectHeader = "*** ZU_Zidurire Project ***";

inline std::string NotAProjectMessage(const std::string& path) {
    return "[" + path + "] is not a ZU_Zidurire project file.";
}

// Opening part only; the function below adds the path and the closing bracket, so "a.qm" gives
// "Cannot open file [a.qm]".
inline constexpr std::string_view kCannotOpenFile = "Cannot open file [";
inline std::string CannotOpenFileMessage(const std::string& path) {
    return std::string(kCannotOpenFile) + path + "]";
}

inline constexpr std::string_view kCannotFind = "Cannot find [";
inline std::string CannotFindMessage(const std::string& path) {
    return std::string(kCannotFind) + path + "]";
}

// The save question.
inline constexpr std::string_view kSaveNewProjectQuestion = "Save New project?";
inline constexpr std::string_view kNewProjectCaption = "New Project";
inline constexpr std::string_view kSaveCurrentProjectQuestion = "Save current project?";
inline constexpr std::string_view kProjectChangedCaption = "Project changed";

// Save Project As overwrite question (the spelling is the one users know).
inline constexpr std::string_view kOverwriteQuestion = "Want to overwright?";
inline constexpr std::string_view kFileExistsCaption = "File exists [";
inline std::string FileExistsCaption(const std::string& name) {
    return std::string(kFileExistsCaption) + name + "]";
}

inline constexpr std::string_view kSaveProjectAsTitle = "Save Project As...";
inline constexpr std::string_view kOpenProjectTitle = "Open Project";
// Caption and pattern alternate, split by '|', so a new file type needs both parts. The three
// pairs here make six parts.
inline constexpr std::string_view kProjectFilter =
    "QM Project (*.QM)|*.qm|Text File (*.txt)|*.txt|All (*.*)|*.*";

// Includes the dot, because ChangeExtension appends its text as it is and InitialProjectState
// joins this directly to the name.
inline constexpr std::string_view kProjectExtension = ".qm";
inline constexpr std::string_view kInitialProjectName = "NewProject";
// ResetToNewProject pairs this with the path "0", whereas the start name above goes with a full
// path in the program folder.
inline constexpr std::string_view kNewProjectName = "New";
// Project path of a new project that has never been saved.
inline constexpr std::string_view kUnsavedProjectPath = "0";

// Keys of the project file, in the order the reader tries them and the
// writer writes them.
namespace projectkey {
// The bracketed keys include the '=', so the value starts right after it. The closing bracket
// keeps similar keys apart: "[PageIndex]=" is not the beginning of "[PageIndexS]=".
inline constexpr std::string_view ConnectType = "[ConnectType]=";
// The setting is a baud index rather than a rate; TakeSetup fills it from portBaudIndex, and only
// for connection type 1.
inline constexpr std::string_view BaudRate = "[BaudRate]=";
inline constexpr std::string_view Port = "[Port]=";
inline constexpr std::string_view CharDelay = "[CharDelay]=";
inline constexpr std::string_view LineDelay = "[LineDelay]=";
inline constexpr std::string_view DisplayDebugString = "[DisplayDebugString]=";
inline constexpr std::string_view I2CAddress = "[I2CAddress]=";
inline constexpr std::string_view IncludePage = "[IncludePage]=";
inline constexpr std::string_view TotalPage = "[TotalPage]=";
inline constexpr std::string_view PageIndex = "[PageIndex]=";
inline constexpr std::string_view PageIndexS = "[PageIndexS]=";
inline constexpr std::string_view PageIndexE = "[PageIndexE]=";
inline constexpr std::string_view IncludeIndirect = "[IncludeIndirect]=";
inline constexpr std::string_view I2CAddress_i = "[I2CAddress_i]=";
inline constexpr std::string_view IndirectIndexPort = "[IndirectIndexPort]=";
inline constexpr std::string_view IndirectDataPort = "[IndirectDataPort]=";
inline constexpr std::string_view QM70xx = "[QM70xx]=";
// Element 0 has no digit and element k has k, so the eighth file is stored under 7. The size must
// match kRegisterTableFiles; a shorter list would still compile and leave empty keys at the end.
inline constexpr std::array<std::string_view, 8> FormatRegisterTable = {
    "[FormatRegisterTable]=",  "[FormatRegisterTable1]=", "[FormatRegisterTable2]=",
    "[FormatRegisterTable3]=", "[FormatRegisterTable4]=", "[FormatRegisterTable5]=",
    "[FormatRegisterTable6]=", "[FormatRegisterTable7]="};
inline constexpr std::array<std::string_view, 8> EnFormatRegisterTable = {
    "[EnFormatRegisterTable]=",  "[EnFormatRegisterTable1]=", "[EnFormatRegisterTable2]=",
    "[EnFormatRegisterTable3]=", "[EnFormatRegisterTable4]=", "[EnFormatRegisterTable5]=",
    "[EnFormatRegisterTable6]=", "[EnFormatRegisterTable7]="};
inline constexpr std::string_view FormatDownloadable = "[FormatDownloadable]=";
inline constexpr std::string_view CustomControl = "[CustomControl]=";
inline constexpr std::string_view FormWidth = "[FormWidth]=";
inline constexpr std::string_view FormHeight = "[FormHeight]=";
inline constexpr std::string_view FormLeft = "[FormLeft]=";
inline constexpr std::string_view FormTop = "[FormTop]=";
inline constexpr std::string_view FontName = "[FontName]=";
inline constexpr std::string_view FontSize = "[FontSize]=";
inline constexpr std::string_view ToolBarPosition = "[ToolBarPosition]=";
// Numbering starts at 1 here, unlike the register tables: element 0 is "[BankEn1]=". One index
// picks the same bank in all four bank arrays, whose size must match kBanks.
inline constexpr std::array<std::string_view, 8> BankEn = {
    "[BankEn1]=", "[BankEn2]=", "[BankEn3]=", "[BankEn4]=",
    "[BankEn5]=", "[BankEn6]=", "[BankEn7]=", "[BankEn8]="};
inline constexpr std::array<std::string_view, 8> BankStart = {
    "[BankStart1]=", "[BankStart2]=", "[BankStart3]=", "[BankStart4]=",
    "[BankStart5]=", "[BankStart6]=", "[BankStart7]=", "[BankStart8]="};
inline constexpr std::array<std::string_view, 8> BankType = {
    "[BankType1]=", "[BankType2]=", "[BankType3]=", "[BankType4]=",
    "[BankType5]=", "[BankType6]=", "[BankType7]=", "[BankType8]="};
inline constexpr std::array<std::string_view, 8> BankFileName = {
    "[BankFileName1]=", "[BankFileName2]=", "[BankFileName3]=", "[BankFileName4]=",
    "[BankFileName5]=", "[BankFileName6]=", "[BankFileName7]=", "[BankFileName8]="};
inline constexpr std::string_view BankSaveEn = "[BankSaveEn]=";
inline constexpr std::string_view BankSaveType = "[BankSaveType]=";
inline constexpr std::string_view BankOutputFileName = "[BankOutputFileName]=";
// Has neither '=' nor a value: the line alone stands for a toolbar separator, whose path stays
// empty.
inline constexpr std::string_view Separator = "<Separator>";
// Written once per control entry, so the key can repeat, and the order of the lines carries the
// toolbar order.
inline constexpr std::string_view Config = "[Config]=";
// The register watch: its interval (ms), plot window (s) and items, one line each.
inline constexpr std::string_view WatchInterval = "[WatchInterval]=";
inline constexpr std::string_view WatchWindow = "[WatchWindow]=";
inline constexpr std::string_view WatchItem = "[WatchItem]=";
// Lines the writer puts between groups.
inline constexpr std::string_view GroupRule = "---";
} // namespace projectkey

} // namespace zu
