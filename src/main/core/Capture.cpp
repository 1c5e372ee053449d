/*
 * Writes completed lines to a capture file and tracks whether capturing is idle, running or
 * paused. Start opens the file, writeLine feeds put while capturing, and Stop sends the last
 * partial line through the same put. A failed write closes the file and returns to idle by itself,
 * leaving a failure text for the panel.
 */
#include "main/core/Capture.h"

#include <cerrno>
#include <ctime>

namespace zu {

std::string CaptureTimeStamp(std::chrono::system_clock::time_point t) {
    using namespace std::chrono;
    const std::time_t secs = system_clock::to_time_t(t);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &secs);
#else
    localtime_r(&secs, &local);
#endif
    // Milliseconds within the second; before 1970 the remainder is negative, so -250 becomes 750.
    auto ms = duration_cast<milliseconds>(t.time_since_epoch()).count() % 1000;
    if (ms < 0)
        ms += 1000;
    char buf[32];
    std::snprintf(buf, sizeof buf, "[%02d:%02d:%02d.%03d] ", local.tm_hour, local.tm_min,
                  local.tm_sec, static_cast<int>(ms));
    return buf;
}

CaptureFile::~CaptureFile() {
    closeFile();
}

bool CaptureFile::Start(const std::string& path, CaptureMode mode, bool timeStamps) {
    closeFile();
    m_failure.clear();
    // Binary: the line ends are written as CR LF on every platform.
    m_file = std::fopen(path.c_str(), mode == CaptureMode::Append ? "ab" : "wb");
    m_timeStamps = timeStamps;
    // Also without a file: capturing, writing nothing, until Stop.
    m_state = CaptureState::Capturing;
    return m_file != nullptr;
}

void CaptureFile::Pause() {
    if (m_state == CaptureState::Capturing)
        m_state = CaptureState::Paused;
}

// After a failed open there is no file, so a paused capture stays paused until Start or Stop.
void CaptureFile::Resume() {
    if (m_state == CaptureState::Paused && m_file)
        m_state = CaptureState::Capturing;
}

// put may fail and set a failure text; it is cleared afterwards, so only the return value reports
// that failure.
bool CaptureFile::Stop(std::string_view unfinishedLine) {
    const bool ok = m_file ? put(unfinishedLine) : true;
    closeFile();
    m_state = CaptureState::Idle;
    m_failure.clear();
    return ok;
}

bool CaptureFile::writeLine(std::string_view line) {
    if (m_state != CaptureState::Capturing || !m_file)
        return true;
    return put(line);
}

bool CaptureFile::put(std::string_view line) {
    std::string out;
    if (m_timeStamps)
        out = stamp();
    out += line;
    out += "\r\n";
    // A successful call need not reset errno, so an old ENOSPC could otherwise be taken for this
    // write's error.
    errno = 0;
    const bool ok =
        std::fwrite(out.data(), 1, out.size(), m_file) == out.size() && std::fflush(m_file) == 0;
    if (ok)
        return true;
    // Saved first, because closing the file can change errno.
    const int err = errno;
    closeFile();
    m_state = CaptureState::Idle;
    m_failure = std::string(err == ENOSPC ? capturetext::kStoppedDiskFull
                                          : capturetext::kStoppedWriteError);
    return false;
}

void CaptureFile::closeFile() {
    if (!m_file)
        return;
    std::fclose(m_file); // a failure here has nothing left to save
    m_file = nullptr;
}

std::string CaptureFile::stamp() const {
    return CaptureTimeStamp(now ? now() : std::chrono::system_clock::now());
}

std::string CaptureFile::panelText() const {
    switch (m_state) {
    case CaptureState::Capturing:
        return std::string(capturetext::kPanelCapturing);
    case CaptureState::Paused:
        return std::string(capturetext::kPanelPaused);
    case CaptureState::Idle:
        break;
    }
    // Idle shows the failure text, which is empty after a normal Stop.
    return m_failure;
}

// The values are start, pause, resume, stop in that order; idle uses the defaults, with only start
// enabled.
CaptureMenu CaptureFile::menu() const {
    switch (m_state) {
    case CaptureState::Capturing:
        return {false, true, false, true};
    case CaptureState::Paused:
        return {false, false, true, true};
    case CaptureState::Idle:
        break;
    }
    return {};
}

} // namespace zu
