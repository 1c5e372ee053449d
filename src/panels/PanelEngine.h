#pragma once
// A control panel's register access and the values of its controls, apart
// from its widgets: page selection, the read-back wait, reading and writing a
// component field by field with its command lists, Read All, Write All and
// Stop, the hexadecimal/decimal display. The panel window renders the control
// values kept here and forwards its events; zu-cli and the tests drive the
// same operations without a window.
//
// Reads give a status and an unsigned value (std::optional): an all-ones
// 32-bit value is a value, and a failure is never shown or written as data.
//
// Threading: UI thread only. Every wait lets window events run, so a window
// handler may run in the middle of an operation: busy() tells it so.
// abort() makes every wait fail at once (a panel closed or replaced while an
// operation runs); the owner frees the engine only when busy() is false.
#include "board/ReadBack.h"
#include "panels/PanelConfig.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zu {
class SendEngine;
class ReceivePath;
class IPump;
class IPrompts;
class SimulationImage;
struct LinkSettings;
} // namespace zu

namespace zu::panels {

using Value = std::optional<std::uint32_t>;

// What each slot's controls hold.
struct ControlValues {
    std::string editText;
    int comboIndex = -1;
    int radioIndex = -1;
    bool checked = false;
    std::uint32_t gridBits = 0;
    std::uint32_t scrollPos = 0;
    bool failed = false; // the last read or write of the slot failed
    bool known = false;  // a value was read (or written and read back) since the panel opened
};

// What the window is told. Empty defaults: the engine runs without one.
class IPanelView {
  public:
    virtual ~IPanelView() = default;
    virtual void slotChanged(int /*slot*/) {}
    virtual void passStarted() {} // Read All, Write All or a block: buttons
    virtual void passFinished() {}
    virtual void formatChanged() {} // every edit box text changed
    // A line for the main window's terminal (calculated fields).
    virtual void terminalLine(const std::string& /*line*/) {}
};

enum class PassResult { Done, Stopped, Failed, Refused };

struct PanelLink {
    SendEngine& engine;
    ReceivePath& rx;
    IPump& pump;
    IPrompts& prompts;
    const LinkSettings& settings;
    const SimulationImage& simulationImage;
    std::function<bool()> simulationMode;
    std::function<std::string()> portName; // for time-out messages
};

class PanelEngine {
  public:
    // Idle milliseconds a wait allows before it gives up.

    PanelEngine(PanelConfig config, PanelLink link);

    void setView(IPanelView* view) { m_view = view ? view : &m_noView; }
    IPanelView& view() { return *m_view; }
    const PanelLink& link() const { return m_link; }
    bool simulation() const { return m_link.simulationMode && m_link.simulationMode(); }
    // The ring read position follows the ring write position (a macro's start).
    void syncReadPosition();
    // A time-out message with the detail of the failure.
    void showFailure(const char* message);
    const PanelConfig& config() const { return m_cfg; }
    PanelConfig& config() { return m_cfg; }

    // Register access for the panel window. SelectPage is false (the failure
    // kept for the message) when the device could not be put on the page;
    // nothing may then be read or written on it.
    bool SelectPage(int d, int page);
    Value ReadRegister(int d, int address, int index);
    Value ReadRegisterIndirect(int d, int address, int index, int indexPort, int dataPort);
    Value WriteField(int d, int address, std::uint32_t value, int bitSpec, int index, int dataPort,
                     int indexPort);
    Value ReadValue(int slot);
    Value ReadValueCached(int slot);
    // A register description that belongs to no slot (a calculation's
    // variable), read as ReadValue reads a slot's.
    Value ReadDescription(const stReg& reg, bool cached = false);
    // The whole write of a component; shows and returns the final value.
    Value WriteValue(int slot, std::uint32_t value);
    void ShowValue(int slot, Value value);
    void DrainReplies();

    // Window-wide commands.
    PassResult ReadAll();
    PassResult WriteAll();
    // One slot of a read pass (Read All, a block read): an accessible slot is
    // read through the read-backs already taken and shown, a calculated field
    // recalculated. False when the read failed; the failure is shown.
    bool readPassSlot(int slot);
    // One slot of a write pass (Write All, a block write): an accessible
    // slot's value, taken from its controls, is written. False when the write
    // failed; the failure is shown.
    bool writePassSlot(int slot);
    void Stop();
    bool reading() const { return m_reading; }
    bool writing() const { return m_writing; }
    void setReading(bool on) { m_reading = on; }
    void setWriting(bool on) { m_writing = on; }
    // The window became active: another window may have changed the pages.
    void activated();
    // Clears every taken mark of the ring (the start of a pass).
    void clearTaken();

    // Display format. False when ignored (a pass runs, or already so).
    bool setDecimal(bool decimal);
    bool decimal() const { return m_decimal; }
    std::string formatValue(int slot, std::uint32_t value) const;
    // An edit box's text read in the current base; none when it holds no
    // number.
    Value parseEdit(const std::string& text) const;
    // The value a slot's controls hold, as Write All takes it; none when the
    // slot has no value control or its edit box holds no number.
    Value valueFromControls(int slot) const;

    ControlValues& values(int slot) { return m_values[std::size_t(slot)]; }
    const ControlValues& values(int slot) const { return m_values[std::size_t(slot)]; }

    // A register that a line of a command list or macro wrote: a write line
    // of one of the forms ")", "b", "!" or "@". page: the device's page as the
    // panel knew it then (-1 unknown); indexPort -1 for direct access.
    struct Written {
        int address = 0;
        int index = 0;
        int page = -1;
        int indexPort = -1;
        int dataPort = -1;
    };
    // One command list or macro on its way. A line whose prompt does not come
    // back is passed over (the next line goes out); the list ends when the
    // port is gone or a line is refused, or when the board has answered none
    // of its lines and two of them went unanswered.
    struct ListRun {
        int answered = 0;
        int silent = 0;
        bool ended = false;
        std::vector<Written> written;
    };
    bool SendListLine(const std::string& line, ListRun& run);
    // The end of a list: false (the failure kept) when no line was answered.
    bool FinishList(ListRun& run);
    // Reads again and shows the components whose registers the lines wrote,
    // except the slot given; false when a read failed.
    bool RefreshWritten(const std::vector<Written>& written, int exceptSlot);

    // Command lists: every line sent with the send engine; the word ("NOWRITE"
    // or "NOREAD", or empty) is noted instead. sent is false when the list
    // ended early (see ListRun). written, when given, collects the
    // registers the lines wrote.
    struct ListResult {
        bool sent = true;
        bool marked = false;
    };
    ListResult RunCommandList(const std::string& text, const char* word,
                              std::vector<Written>* written = nullptr);

    // Makes every wait fail at once and ends passes; for a panel that goes
    // away while an operation runs.
    void abort();
    bool aborted() const { return m_aborted; }
    bool busy() const { return m_depth > 0; }

    // For tests and the command line: the slot of a label or "#N".
    int findComponent(const std::string& name) const;
    std::string componentLabel(int slot) const;
    // A slot that takes part in register access: in use, address above 0.
    bool accessible(int slot) const;

    // The last failure's detail ("no read-back of 88[12] from /dev/ttyUSB0").
    const std::string& lastFailure() const { return m_lastFailure; }

  private:
    struct Guard {
        explicit Guard(PanelEngine& e) : e(e) { ++e.m_depth; }
        ~Guard() { --e.m_depth; }
        PanelEngine& e;
    };
    enum class Match { FullIndex, DataPort };
    Value waitReply(int d, int address, int index, Match match);
    // Takes the entry at the read position: page tracking; its full index.
    int takeEntry(int pos);
    Value assembleFromImage(const stReg& r) const;
    // Sends a line whose read-back is awaited. False, with the failure kept,
    // when it did not go out or the port went away; a prompt that did not
    // come back is left to the wait.
    bool sendAwaited(const std::string& line);
    void failSend(const std::string& shown);

    Value readCached(int d, int address, int index);
    void setLineMode();
    int pageOfDevice(int d, int regValue) const;
    // onWire: the failure happened on the line (the port goes in front);
    // else the access was refused before anything was sent.
    void fail(const std::string& what, bool onWire = true);

    PanelConfig m_cfg;
    PanelLink m_link;
    IPanelView m_noView;
    IPanelView* m_view = &m_noView;
    std::vector<ControlValues> m_values;
    ReadBack m_readBack; // the panel's ring read position
    // The full index each ring entry had when this panel took it; -1 for
    // entries this panel did not take since the last pass began.
    std::array<int, 1000> m_fullIndex{};
    bool m_reading = false;
    bool m_writing = false;
    bool m_decimal = false;
    bool m_aborted = false;
    int m_depth = 0;
    std::string m_lastFailure;
    bool m_failureOnWire = true;
    std::string m_lastDetail; // m_lastFailure without the port
    std::string m_command;    // the line the current wait is for, as sent
};

// The write value split into field values, each shifted to its bit position.
std::array<std::uint32_t, kFields> SplitValue(const stReg& reg, std::uint32_t value);
// A component's value assembled from its registers' values.
std::uint32_t AssembleValue(const stReg& reg, const std::array<std::uint32_t, kFields>& regs);

} // namespace zu::panels
