/*
 * Gives the panels one place for the wording they read and show: fixed strings as constants, and
 * small functions for messages that must name a path, a typed text or a page. The functions only
 * build and return a string; showing it is left to the caller. Everything is inline, so several
 * source files can include the header without duplicate definitions.
 */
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

// An edit box whose text is no number of the display's base.
inline std::string NotANumberMessage(const std::string& text, bool decimal,
                                     const std::string& largest) {
    // The largest value arrives as text, so the caller chooses its base. Text G1 with decimal
    // false and largest FF gives: "G1" is not a hexadecimal number from 0 to FF: nothing was
    // written.
    return "\"" + text + "\" is not a " + (decimal ? "decimal" : "hexadecimal") +
           " number from 0 to " + largest + ": nothing was written.";
}

// A page the project's page field cannot hold.
inline std::string PageDoesNotFitMessage(int page, int high, int low,
                                         const std::string& pageRegister) {
    // Nothing is checked here; the caller must already know that the page does not fit. Page 5
    // with high 1 and low 0 is such a case, as bits 1:0 hold only pages 0 to 3.
    return "page " + std::to_string(page) + " does not fit the page field, bits " +
           std::to_string(high) + ":" + std::to_string(low) + " of page register " + pageRegister +
           "; widen the page bits (\"Bit\" beside Page Index " +
           "in the Preference dialog) to reach it";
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
