#pragma once
// Capture: the board's received text written to a file line by line while
// the terminal shows it, with pause and resume. Standard C++ only; the main
// window asks the file name and the "Append?" question, then calls Start,
// hooks writeLine into the receive path and renders panel 3 and the four
// menu items from this object's state.
//
// Each line is flushed to the system as soon as it is written, so a crash of
// the program loses no captured line. UI thread only.
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace zu {

namespace capturetext {
inline constexpr std::string_view kSelectTitle = "Select Capture File Name";
// Lower case: on a case-sensitive file system "capture" becomes "capture.txt".
inline constexpr std::string_view kDefaultExtension = "txt";
inline constexpr std::string_view kFilter = "Text Files (*.txt)|*.txt|All Files (*.*)|*.*";
inline constexpr std::string_view kAppendQuestion = "Append?";
inline constexpr std::string_view kFileExistsCaption = "File exists";
inline constexpr std::string_view kPanelCapturing = "Capture";
inline constexpr std::string_view kPanelPaused = "(Pause)";
inline constexpr std::string_view kStoppedDiskFull = "Capture stopped: disk full";
inline constexpr std::string_view kStoppedWriteError = "Capture stopped: write error";
} // namespace capturetext

enum class CaptureState {
    Idle,      // no file (and not capturing)
    Capturing, // completed lines are written (to nothing when the file failed to open)
    Paused,    // not capturing; the file, if any, stays open
};

enum class CaptureMode {
    Append, // "Append?" answered Yes
    New,    // answered No, or the file did not exist: created or emptied
};

// Which of "&Start", "P&ause", "&Resume", "Sto&p" are enabled.
struct CaptureMenu {
    bool start = true;
    bool pause = false;
    bool resume = false;
    bool stop = false;
    bool operator==(const CaptureMenu&) const = default;
};

class CaptureFile {
  public:
    CaptureFile() = default;
    ~CaptureFile();
    CaptureFile(const CaptureFile&) = delete;
    CaptureFile& operator=(const CaptureFile&) = delete;

    // Opens path (appending or anew) and starts capturing. A file that cannot
    // be opened still starts capturing, with no file: nothing is written.
    // With timeStamps each written line starts with the local time, e.g.
    // "[12:34:56.789] ". Returns whether the file opened. Any file still open
    // is closed first (without writing).
    bool Start(const std::string& path, CaptureMode mode, bool timeStamps = false);
    // Capturing -> paused. Does nothing unless capturing.
    void Pause();
    // Paused -> capturing; only when a capture file is open.
    void Resume();
    // Any state -> idle. With a file open, the pane's unfinished last line
    // (possibly empty) and a line end are written first, then the file is
    // closed. Clears the failure text, so panel 3 is empty afterwards.
    // Returns false when that last write failed.
    bool Stop(std::string_view unfinishedLine);

    // The receive path's completed line (as the pane shows it). Written with
    // CR LF and flushed while capturing with a file open; otherwise ignored.
    // Returns false when a write fails: the capture then stops (file closed,
    // state idle) and failureText() says why.
    bool writeLine(std::string_view line);

    CaptureState state() const { return m_state; }
    bool capturing() const { return m_state == CaptureState::Capturing; }
    bool fileOpen() const { return m_file != nullptr; }
    bool timeStamps() const { return m_timeStamps; }

    // Panel 3: "Capture" while capturing, "(Pause)" while paused, else empty
    // -- or, after a write failure, the failure text until the next Start or
    // Stop.
    std::string panelText() const;
    CaptureMenu menu() const;
    // Why the last capture stopped on its own; empty otherwise.
    const std::string& failureText() const { return m_failure; }

    // The clock for time stamps; tests set a fixed one.
    std::function<std::chrono::system_clock::time_point()> now = [] {
        return std::chrono::system_clock::now();
    };

  private:
    bool put(std::string_view line);
    void closeFile();
    std::string stamp() const;

    std::FILE* m_file = nullptr;
    CaptureState m_state = CaptureState::Idle;
    bool m_timeStamps = false;
    std::string m_failure;
};

// "[hh:mm:ss.mmm] " in local time.
std::string CaptureTimeStamp(std::chrono::system_clock::time_point t);

} // namespace zu
