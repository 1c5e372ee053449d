/*
 * Holds the gamma editor's captions, prompts, file filters and C file notice as inline constants,
 * so all files that include it share one definition of each.
 */
#pragma once
// The gamma editor's own texts, exactly as the user and the board see them.
namespace zu::texts {
// The trailing space is part of the text, since a name is meant to follow the prefix.
inline constexpr const char* kGammaCaptionPrefix = "Gamma for ";
inline constexpr const char* kEnableGamma = "Enable Gamma";
inline constexpr const char* kDisableGamma = "Disable Gamma";
inline constexpr const char* kDownLoadGamma = "Down load Gamma Data to QM70xx";
inline constexpr const char* kSendRgbData = "Send RGB Data";
inline constexpr const char* kFinished = "Finished! ";
inline constexpr const char* kDownloadCaption = "Download to QM70xx";
inline constexpr const char* kDownloadingText = "Downloading Gamma Table...";
inline constexpr const char* kReadCaption = "Read Gamma";
inline constexpr const char* kReadingText = "Reading Gamma Table...";
inline constexpr const char* kLoadGammaC = "Load Gamma Data from Gamma.c file";
inline constexpr const char* kManualModeOn = "Enabled Gamma Graph compensation mode";
inline constexpr const char* kDoubleClickHint = "Double Click to change";
inline constexpr const char* kBitmapDepth = "It must be 24bit or 32bit Color image only~~";
// Filters are pairs of a label and its patterns, split by bars; a semicolon separates patterns
// within a pair, so a label without its pattern would shift all later pairs.
inline constexpr const char* kGammaFileFilter =
    "C Files(*.c, *.h)|*.c;*.h|Text Files(*.txt)|*.txt|All Files(*.*)|*.*";
inline constexpr const char* kGammaLoadFilter = "C Files(*.c, *.h)|*.c;*.h|All Files(*.*)|*.*";
inline constexpr const char* kCalLoadFilter = "Calibration Files(*.cal)|*.cal|All Files(*.*)|*.*";
inline constexpr const char* kBitmapFilter = "*.bmp|*.bmp";
// Only the start of a message: the bracket is left open for the text that follows.
inline constexpr const char* kCannotOpenFile = "Cannot open file [";
// The one comment line at the top of a C file.
inline constexpr const char* kCNotice =
    "//// Gamma tables for the QM70xx gamma controller, written by QM_Dadadari2";
} // namespace zu::texts
