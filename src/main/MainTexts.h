/*
 * Fixed wording for the main window and program start; the application title and version also
 * become Qt's application name and version and the line printed by --version.
 */
#pragma once
// The main window's own texts.
namespace zu::texts {
inline constexpr const char* kVersion = "2.89a";
inline constexpr const char* kTitlePrefix = "ZU_Zidurire ";
inline constexpr const char* kApplicationTitle = "QM_Dadadari2";
inline constexpr const char* kSimulationCaption = " (Simulation)  - ";
inline constexpr const char* kHelpCaption = "Help - ZU_Zidurire user guide";
inline constexpr const char* kHelpMissing = "The user guide README.md was not found. Looked in:\n";
inline constexpr const char* kEditConfigTitle = "Edit Custom Control";
inline constexpr const char* kNeedsBoardHint = "Not in Simulation Mode: it needs the board";
inline constexpr const char* kDelayLinePrefix = "*DELAY ";
} // namespace zu::texts
