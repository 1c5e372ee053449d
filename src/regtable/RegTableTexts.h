#pragma once
// The register table's own texts, exactly as users see them.
#include <cstdio>
#include <string>

namespace zu::texts {

inline constexpr const char* kRegisterTableCaption = "Register Table";
inline constexpr const char* kAddressPanel = "Address: 88"; // the first panel keeps this text
inline constexpr const char* kPagePanelPrefix = "Page: ";
inline constexpr const char* kIndexPanelPrefix = "Index: ";

// Toolbar hints, in toolbar order.
inline constexpr const char* kHintSetup = "Setup";
inline constexpr const char* kHintReadPage = "Read Page";
inline constexpr const char* kHintReadAll = "Read All";
inline constexpr const char* kHintWritePage = "Write Page";
inline constexpr const char* kHintWriteAll = "Write All";
inline constexpr const char* kHintWriteDifference = "Write Difference";
inline constexpr const char* kHintSendTextFile = "Send Text File";
inline constexpr const char* kHintSaveRegisters = "Save Registers";
inline constexpr const char* kHintDisplayDifference = "Display Difference";
inline constexpr const char* kHintHideDifference = "Hide Difference";
inline constexpr const char* kHintSetReference = "Set Current Values as Reference";

// Time-out messages of the commands.
inline constexpr const char* kTimeout4 = "Communication Error 4 (Timeout)";
inline constexpr const char* kTimeout5 = "Communication Error 5 (Timeout)";
inline constexpr const char* kTimeout6 = "Communication Error 6 (Timeout)";

// The line under a time-out message, or the message of an edit, when the
// chip could not be put on a page: nothing is read or written on it then.
inline std::string PageNotSelectedText(const std::string& port, int page, const std::string& why) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "page %X not selected: ", static_cast<unsigned>(page));
    return (port.empty() ? std::string() : port + ": ") + buf + why;
}

// The status line after a read in which registers did not answer.
inline std::string UnansweredText(int count) {
    if (count <= 0)
        return {};
    return std::to_string(count) + (count == 1 ? " register" : " registers") + " did not answer";
}

// The status line after a write that left out registers never read.
inline std::string NotWrittenText(int count) {
    if (count <= 0)
        return {};
    return std::to_string(count) + " not written (never read)";
}

// Save Registers.
inline constexpr const char* kSaveRegistersCaption = "Save Registers";
inline constexpr const char* kSaveRegistersPageCaption = "Save Registers in Page";
inline constexpr const char* kTryAfterOpen = "Try after open and read Register Table";
inline constexpr const char* kCannotOpenReference = "Cannot open Reference file...";
inline constexpr const char* kNoFileName = "No file name given";
// A reference save that took no current value.
inline std::string ReferenceReplacedNothingMessage(const std::string& reference, int device) {
    char dev[8];
    std::snprintf(dev, sizeof dev, "%02X", device & 0xFF);
    return "Saved, but no line of the reference [" + reference +
           "] took a current value: only its \"w\" lines for device " + dev +
           " are replaced, so the file is a copy of the reference.";
}
inline constexpr const char* kOutputFilter = "Text Files (*.txt)|*.txt|All Files (*.*)|*.*";
inline constexpr const char* kReferenceFilter = "*.txt|*.txt|All files (*.*)|*.*";
inline constexpr const char* kTextViewerCaption = "Text Viewer";

} // namespace zu::texts
