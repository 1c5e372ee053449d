#pragma once
// The register watch's own texts.
namespace zu::texts {

inline constexpr const char* kWatchCaption = "Register Watch";
inline constexpr const char* kWatchMenuItem = "Register Watch";
inline constexpr const char* kWatchAction = "Watch"; // table cell and panel control menus
inline constexpr const char* kWatchCsvFilter = "CSV Files (*.csv)|*.csv|All Files (*.*)|*.*";
inline constexpr const char* kWatchPngFilter = "PNG Pictures (*.png)|*.png|All Files (*.*)|*.*";
inline constexpr const char* kWatchItemHint = "88:10, 88:1a5 (page 1), 8a:13[7:4]";

} // namespace zu::texts
