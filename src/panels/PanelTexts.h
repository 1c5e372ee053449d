#pragma once
// The control panels' own texts: file markers, keys and messages.
#include <string>

namespace zu::panels {

inline constexpr const char* kIconMarker = "=== Icon Bitmap ===";
inline constexpr const char* kComponentMarker = "=== Component ===";
inline constexpr const char* kConfigurationMarker = "=== Configuration ===";
inline constexpr const char* kEndMarker = "=== End ===";
inline constexpr const char* kHintKey = "[Hint]=";
inline constexpr const char* kBmpSizeKey = "[BmpSize]=";

inline constexpr const char* kTooManyComponents = "Too Many Component loaded...";
inline constexpr const char* kBitmapSizeMessage = "Bitmap file should be 16x16 and 4 bit color";
inline constexpr const char* kReadTimeout = "Communication Error2 (Timeout)";
inline constexpr const char* kWriteTimeout = "Communication Error3 (Timeout)";
inline constexpr const char* kExceptionError = "Exception Error...";
inline constexpr const char* kCalcFailed = ">>> Calculation Failed: Divide by Zero???";

inline std::string FileOpenErrorMessage(const std::string& path) {
    return "File Open Error...(" + path + ")";
}
inline std::string CannotFindMessage(const std::string& path) {
    return "Cannot find [" + path + "]";
}

// Toolbar texts.
inline constexpr const char* kOpenConfigTitle = "Open Custom Control";
inline constexpr const char* kConfigFilter =
    "Configuration Files (*.cfg)|*.cfg|All Files (*.*)|*.*";
inline constexpr const char* kDeleteQuestion = "Are you sure?";
inline constexpr const char* kDeleteCaption = "Delete Custom Control";

// Panel window texts.
inline constexpr const char* kRegistersCaption = "Registers";
inline constexpr const char* kViewRegistersHint =
    "View Register List in this page. Click Left or Right Button.";

} // namespace zu::panels
