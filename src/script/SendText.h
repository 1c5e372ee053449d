#pragma once
// The Send Text File engine: sends a script of monitor command lines to the
// board, line by line, apart from its dialog. The dialog (TFmSendText) and
// the command-line front end drive the same object.
//
// Modes:
//   - normal: each line through SendCommand (echo handshake, directives), or
//     with "No handshake" through SendRaw with CR LF; DELAY= lines wait here;
//     optional "echo off\r" / "echo on\r" around the run;
//   - stepping ("Line Break for Debug"): Send opens the file and shows its
//     first line; Write Line, Skip Line and Write All/Pause move through it;
//   - simulation: nothing is sent; register writes of the script fill the
//     simulation register image and are listed in the terminal.
//
// Long lines. The board's monitor holds 255 characters per command and the
// line buffers of this dialog are 255 characters (+ CR) when sending and 999
// when stepping. A line that does not fit is never cut in the middle of its
// command and its tail is never sent as a line of its own:
//   1. the comment (from the first ';') and the blanks before it are dropped;
//      a DELAY= in such a comment has already been honoured, as for short
//      lines;
//   2. if the command still does not fit, nothing of the line is sent and
//      the message LineTooLongMessage is shown: a normal run stops there
//      (echo on still follows, as after a time-out) and the dialog closes; a
//      stepping run keeps the line shown so that it can be edited or
//      skipped, and a running Write All pauses.
// Lines longer than ReadTextLine's 10000 characters count as one line (see
// ScriptReader). Simulation sends nothing and reads each line whole.
//
// Threading: UI thread only. The waits let pending events run, so Cancel,
// Pause and the auto-repeat timer reach a running loop through the sending
// flag and promptSeen, as the dialog's handlers do.
#include "script/ScriptReader.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace zu {

class SendEngine;
class ReceivePath;
class IPump;
class IPrompts;
class SimulationImage;
struct LinkSettings;

struct SendTextOptions {
    bool cutComment = false;  // "Don't send comment"
    bool echoOff = false;     // "Echo Off"
    bool noHandshake = false; // "No handshake"
    bool lineBreak = false;   // "Line Break for Debug"
};

// What became of a request; the dialog acts on it.
enum class SendTextOutcome {
    Finished,   // the run reached the end of the file: the dialog closes
    Failed,     // a line failed or was too long (message shown): the dialog closes
    Cancelled,  // a send loop stopped on Cancel: the dialog closes
    CannotOpen, // "Cannot open file" shown; nothing sent; the dialog stays
    Stepping,   // the script is open and a line is shown; waiting for the user
    Paused,     // Write All paused (or stopped at a line that is too long)
    Idle,       // stepping ended by Cancel: the dialog stays, Send is enabled again
    Ignored,    // nothing to do now (not stepping, or a Write Line still running)
};

inline bool ClosesDialog(SendTextOutcome o) {
    return o == SendTextOutcome::Finished || o == SendTextOutcome::Failed ||
           o == SendTextOutcome::Cancelled;
}

// Callbacks into the dialog (all optional).
struct SendTextHooks {
    std::function<void(const std::string&)> showLine; // EdLine
    std::function<void(std::int64_t position, std::int64_t size)> progress;
    std::function<void()> terminalChanged;             // lines were added to the terminal
    std::function<void(bool running)> writeAllChanged; // caption "Pause" / "Write All"
};

class SendTextEngine {
  public:
    static constexpr std::size_t kSendLineLimit = 255; // normal sending, before the CR
    static constexpr std::size_t kStepLineLimit = 999; // stepping

    enum class Mode { Idle, Sending, Simulating, Stepping, WritingAll };

    SendTextEngine(SendEngine& engine, ReceivePath& rx, IPump& pump, IPrompts& prompts,
                   const LinkSettings& settings, SimulationImage& image,
                   std::function<bool()> simulationMode);

    // The dialog's check boxes; read at every line, so a change during a run
    // takes effect at the next line (checking "Line Break for Debug" during a
    // normal run switches it to stepping).
    SendTextOptions options;
    SendTextHooks hooks;

    // Send: a normal, stepping or simulation run of the named script.
    SendTextOutcome Send(const std::string& path);
    // Stepping commands.
    SendTextOutcome WriteLine();
    SendTextOutcome SkipLine();
    SendTextOutcome WriteAll(); // starts, or pauses a running Write All
    // Cancel (button or ESC): true when the dialog should close now.
    bool Cancel();

    // EdLine: the line shown, which the user may edit while stepping.
    const std::string& currentLine() const { return m_currentLine; }
    void setCurrentLine(std::string line) { m_currentLine = std::move(line); }

    Mode mode() const { return m_mode; }
    bool sending() const { return m_sending; }
    bool scriptOpen() const { return m_reader.isOpen(); }
    bool writeAllRunning() const { return m_writeAllRunning; }
    bool lineInFlight() const { return m_writingLine; }
    std::int64_t fileSize() const { return m_reader.size(); }
    std::int64_t position() const { return m_reader.position(); }
    int lineNumber() const { return m_reader.lineNumber(); }

    // Makes a line fit limit by the rule above: false when it cannot.
    static bool FitLine(std::string& line, std::size_t limit);
    // Reads the hexadecimal number at pos (policy::kScriptHex: blanks, an
    // optional 0x, digits, no sign) and moves pos past it; none when there is
    // no digit. Saturates at FFFFFFFF.
    static std::optional<unsigned> ScanHex(const std::string& text, std::size_t& pos);

  private:
    SendTextOutcome sendNormal();
    SendTextOutcome sendSimulation();
    bool lineDone();
    void endRun(bool echoOn);
    bool readNext();
    void reportProgress();
    void delay(int ms);
    void addTerminalLine(const std::string& line);
    void endStepping();
    SendTextOutcome stepToNextLine();
    void setWriteAllRunning(bool on);
    std::string cutIfAsked(std::string line) const;

    SendEngine& m_engine;
    ReceivePath& m_rx;
    IPump& m_pump;
    IPrompts& m_prompts;
    const LinkSettings& m_settings;
    SimulationImage& m_image;
    std::function<bool()> m_simulationMode;

    ScriptReader m_reader;
    std::string m_path; // of the script open, for messages
    Mode m_mode = Mode::Idle;
    bool m_sending = false;
    bool m_writeAllRunning = false;
    bool m_writingLine = false;
    std::string m_currentLine;
};

} // namespace zu
