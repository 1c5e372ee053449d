#pragma once
// Texts of the Send Text File dialog and its engine, exactly as users see them.
#include <string>

namespace zu::texts {
inline constexpr const char* kSendTextCaption = "Send Text File";
inline constexpr const char* kSendTextCaptionSimulation = "Send Text File (Simulation Mode)";
inline constexpr const char* kOpenDownloadFile = "Open Download File";
inline constexpr const char* kScriptFilter = "Text files (*.txt)|*.txt|All files (*.*)|*.*";
inline constexpr const char* kCannotOpenScript = "Cannot open file";
inline constexpr const char* kCommunicationErrorTimeout = "Communication Error (Timeout)";
inline constexpr const char* kEchoOffLine = "echo off\r";
inline constexpr const char* kEchoOnLine = "echo on\r";
inline constexpr const char* kSimulationData = "Simulation Data ==>";
inline constexpr const char* kWriteAll = "Write All";
inline constexpr const char* kPause = "Pause";

// A script line that cannot go to the board whole (see SendText.h).
inline std::string LineTooLongMessage(int lineNumber, std::size_t limit) {
    return "Line " + std::to_string(lineNumber) + " is longer than " + std::to_string(limit) +
           " characters and was not sent";
}

// Where a normal run stopped, so the user knows where to resume: "what" is
// the specified message ("Communication Error (Timeout)") or the lost port.
inline std::string StoppedAtLineMessage(const std::string& what, int lineNumber,
                                        const std::string& file) {
    return what + " at line " + std::to_string(lineNumber) + " of " + file;
}

// What the line that got no prompt was, and where it went:
// ": no prompt after `w 88 10 11` on /dev/ttyUSB0".
inline std::string NoPromptDetail(std::string line, const std::string& port) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.pop_back();
    return ": no prompt after `" + line + "`" + (port.empty() ? "" : " on " + port);
}

inline std::string SizeText(long long bytes) {
    return "Size: " + std::to_string(bytes) + " bytes";
}
inline std::string SendingText(long long bytes) {
    return "Sending: " + std::to_string(bytes) + " byte";
}
} // namespace zu::texts
