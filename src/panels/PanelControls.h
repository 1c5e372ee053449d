#pragma once
// What each kind of panel control does when it is worked, as operations on
// the panel engine, so that the window, zu-cli and the tests reach them
// without clicking. The window only turns its events into these calls and
// renders the engine's control values afterwards.
//
// Re-entry: one guard per handler kind, shared by every panel of the
// process. A handler whose guard is set returns at once (Refused): its own
// register access lets events run, and those events may start it again.
#include "panels/PanelEngine.h"

#include <string>
#include <vector>

namespace zu::panels {

enum class Handler {
    EditKey,
    ScrollChange,
    UpDownChange,
    UpDownMouseDown,
    ComboChange,
    ComboRightClick,
    RadioClick,
    RadioRightClick,
    CheckClick,
    CheckMouseUp,
    BevelMouseUp,
    MacroMouseDown,
    MacroClick,
    GridKey,
    GridRead,
    GridMouseDown,
    WheelDown,
    WheelUp,
};

// True while the handler kind runs anywhere in the process.
bool GuardSet(Handler h);

enum class React {
    Done,   // the reaction ran
    Passed, // the key goes to the edit box as typed (upper case)
    Swallowed,
    Refused,  // guarded, a pass running, or Simulation Mode
    Failed,   // a read or write failed (the message was shown)
    BadValue, // the edit box holds no number for the field: nothing written, the user told
};

// An edit box's key: '\r' Enter, 27 ESC (also a right click), ',' '.' '<' '>'
// steps, anything else goes to the edit.
React EditKey(PanelEngine& engine, int slot, char key);
// A combo box's or radio group's choice; their right click reads.
React ChoiceChanged(PanelEngine& engine, int slot, int item, Kind kind);
React ChoiceRead(PanelEngine& engine, int slot, Kind kind);
// A check box: the mouse released with the left button (Shift forces 1, Ctrl
// forces 0, else the box's new state); the keyboard toggle; the right button
// reads.
React CheckLeftUp(PanelEngine& engine, int slot, bool newState, bool shift, bool ctrl);
React CheckKeyToggle(PanelEngine& engine, int slot, bool newState);
React CheckRead(PanelEngine& engine, int slot);
// A scroll bar's new position.
React ScrollChanged(PanelEngine& engine, int slot, std::uint32_t position);
// Bit grid: columns left to right, the leftmost the highest bit.
int GridColumns(const PanelConfig& config, int slot);
// A grid whose value is not known (never read, or its last read failed)
// reads the field first, so the bits not clicked are written back as read.
React GridToggle(PanelEngine& engine, int slot, int column);
React GridSet(PanelEngine& engine, int slot, int column, bool one);
React GridRead(PanelEngine& engine, int slot);
// An up-down step: up is '.', down is ','.
React UpDownStep(PanelEngine& engine, int slot, bool up);
// The mouse wheel: the slot that has the focus (an edit box, or a radio group
// with its radio focus flag).
React Wheel(PanelEngine& engine, int focusedEditSlot, int radioFocusSlot, bool up);

struct Box {
    int left = 0, top = 0, right = 0, bottom = 0;
};
// Strict comparisons, as the bevel's rule has it.
bool BoxMeets(const Box& box, const Box& rect);
// Block read (left button) or write (right button) over the slots whose box
// meets the bevel's rectangle; boxes[slot] is the slot's box or none.
React BlockRead(PanelEngine& engine, const Box& rect, const std::vector<std::optional<Box>>& boxes);
React BlockWrite(PanelEngine& engine, const Box& rect,
                 const std::vector<std::optional<Box>>& boxes);

// A macro button: its lines through the send engine, the replies drained
// after each. A calculated field's button recalculates instead.
React RunMacro(PanelEngine& engine, int slot);
React CalculateField(PanelEngine& engine, int slot);
// The macro's lines as Shift+click shows them.
std::vector<std::string> MacroLines(const std::string& macro);

} // namespace zu::panels
