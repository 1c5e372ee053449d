#pragma once
// The main window's own texts.
namespace zu::texts {
inline constexpr const char* kVersion = "2.89a";
inline constexpr const char* kBuildDate = "Jan 19 2011";
inline constexpr const char* kTitlePrefix = "ZU_Zidurire ";
inline constexpr const char* kApplicationTitle = "QM_Dadadari2";
inline constexpr const char* kSimulationCaption = " (Simulation)  - ";
inline constexpr const char* kHelpText = "Later... ... ... ... ^__^";
inline constexpr const char* kDelayLinePrefix = "*DELAY ";
} // namespace zu::texts
