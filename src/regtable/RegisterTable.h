#pragma once
// The register table's logic, apart from its widgets: current and reference
// values of every page, the valid map and page list, the chip page, the ring
// read position, the 256 cells' texts and colours, the selection, and every
// command with its page selection, range-read runs, wait passes, limits and
// messages. The window renders this state and forwards its events here.
//
// Threading: UI thread only. Commands let events run while they wait (the
// receive path fills the ring there), so a window handler may be called in
// the middle of a command; running() tells it so, and the table refuses a
// second command, tab changes by the user and cell keys while one runs.
#include "board/ReadBack.h"
#include "regtable/RegisterDefinitions.h"
#include "regtable/RegisterValues.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace zu {

class SendEngine;
class ReceivePath;
class ReplyRing;
class IPump;
class IPrompts;
struct ProjectData;
struct ProjectState;

// Missing: a register of the last read that did not answer; its cell still
// holds the value from before (none when it was never read).
enum class CellColour { White, Aqua, Grey, Missing };

enum class TableCommand { ReadPage, ReadAll, WritePage, WriteAll, WriteDifference };

enum class CommandResult {
    Done,     // ran to its end (wait limits that passed silently included)
    TimedOut, // showed its time-out message and stopped
    Refused,  // another command or cell key was running
};

// What the window is told. Every method has an empty default, so the table
// also runs without a window (command-line dump, benchmarks).
class IRegisterTableView {
  public:
    virtual ~IRegisterTableView() = default;
    // Cell k's text or colour changed; selectText: a read-back landed in it.
    virtual void cellChanged(int /*k*/, bool /*selectText*/) {}
    // The displayed page changed or was refilled: every cell, the page panel.
    virtual void pageChanged() {}
    // The page list changed (opening, a new page count): rebuild the tabs.
    virtual void tabsChanged() {}
    // EdAddr, EdData, the bit row or the index panel changed.
    virtual void selectionChanged() {}
    virtual void commandStarted(TableCommand) {}
    virtual void commandFinished(TableCommand) {}
};

enum class Direction { Left, Right, Up, Down };

class RegisterTable {
  public:
    static constexpr int kCells = 256;

    // Opens the table: reads the definition files of the project (relative
    // names against state.folder), sizes the arrays for the page count in
    // force, takes the ring's write position. Nothing is sent. The settings
    // are project.link, read at each use.
    RegisterTable(SendEngine& engine, ReceivePath& rx, IPump& pump, IPrompts& prompts,
                  const ProjectData& project, const ProjectState& state,
                  bool displayDifference = false);

    void setView(IRegisterTableView* view) { m_view = view ? view : &m_noView; }

    // The polling timer's tick: takes ring entries until the ring is empty.
    // Does nothing while a command or a page selection runs. Re-reads the
    // definitions first when the page count in the settings has changed.
    void drain();
    // Re-reads the definitions and resizes when the page count in the
    // settings differs from the arrays (Total Page or Include Pages changed
    // while the table is open). Values of pages that remain are kept.
    // Returns true when it did. Not while running().
    bool syncPageCount();

    // Commands.
    CommandResult readPage();
    CommandResult readAll();
    CommandResult writePage();
    CommandResult writeAll();
    CommandResult writeDifference();
    void toggleDisplayDifference();
    void setCurrentAsReference();

    // A tab chosen by the user: fills the cells and selects the page on the
    // chip. False while a command runs (the window puts its tab back).
    bool selectTab(int tab);
    // The window lost activation: another window may change the chip's page.
    void deactivated();

    // Cells.
    enum class Key { Char, Enter, Escape };
    struct KeyOutcome {
        bool handled = false;    // false: the key was dropped
        bool caretToEnd = false; // the cell was replaced by one digit
    };
    void cellFocusIn(int k);
    void cellFocusOut(int k);
    // A key press in cell k (Char with the character for everything but Enter
    // and ESC). Backspace is left to the widget, which reports the result with
    // setCellText.
    KeyOutcome cellKey(int k, Key key, char ch = 0);
    void setCellText(int k, const std::string& text);
    void wheel(int k, bool up); // down acts like ',', up like '.'
    static int neighbour(int k, Direction d);

    // The index box: gaining focus empties it; a hex digit is taken in upper
    // case and, once two are there, gives the cell that takes the focus.
    void addrFocusIn();
    std::optional<int> addrKey(char ch);
    // ESC in the index box and focus on the data box: the selected cell, if any.
    std::optional<int> selectedCell() const;

    // The bit row: column c shows bit 7 - c of the selected value.
    void bitClick(int column);
    void bitSpace();  // the last clicked column again
    void bitEscape(); // reads the selected register

    // State for rendering.
    const std::string& cellText(int k) const { return m_cellText[std::size_t(k)]; }
    CellColour cellColour(int k) const { return m_cellColour[std::size_t(k)]; }
    static std::string cellHint(int k); // the index, two hex digits
    std::string cellMouseHint(int k) const;
    const std::vector<int>& pageList() const { return m_pageList; }
    static std::string tabLabel(int tab, int page);
    int displayedTab() const { return m_displayedTab; }
    int displayedPage() const { return m_displayedPage; }
    int chipPage() const { return m_chipPage; }
    int selected() const { return m_selected; }
    int selectedValue() const { return m_selectedValue; }
    const std::string& addrText() const { return m_addrText; }
    const std::string& dataText() const { return m_dataText; }
    const std::string& bitRow() const { return m_bitRow; } // 8 characters, bit 7 first
    std::string pagePanelText() const;
    const std::string& indexPanelText() const { return m_indexPanel; }
    bool displayDifference() const { return m_displayDifference; }
    bool running() const { return m_running > 0; }
    bool commandRunning() const { return m_command.has_value(); }
    const RegisterValues& values() const { return m_values; }
    // Registers that a read command asked for and whose read-back has not
    // arrived since; an answer that turns up later clears the mark.
    bool unanswered(int page, int index) const {
        return m_values.inRange(page, index) &&
               m_unanswered[std::size_t(RegisterValues::at(page, index))] != 0;
    }
    int unansweredCount() const;
    // Read-backs of a register since the last read command asked for it; more
    // than one means a damaged line landed there as well, or the chip page
    // was mistaken, so no one of them can be trusted.
    int answerCount(int page, int index) const {
        return m_values.inRange(page, index)
                   ? m_answers[std::size_t(RegisterValues::at(page, index))]
                   : 0;
    }
    // Valid registers the last Write Page, Write All or Write Difference left
    // out because they were never read; 0 after any other command.
    int notWrittenCount() const { return m_notWritten; }
    // The status line: the registers the last write left out, or else those
    // that did not answer.
    std::string statusText() const;
    bool definitionsFromFiles() const { return m_fromFiles; }
    int readPosition() const { return m_readBack.position(); }

    // For tests and the command line: set a current value directly; it
    // counts as read.
    void setCurrentValue(int page, int index, int value);

  private:
    // Marks an operation that may send, so that the timer stays out, the
    // window does not close under it and a second one is refused.
    void enter();
    void leave();
    struct Running {
        RegisterTable& table;
        explicit Running(RegisterTable& t) : table(t) { table.enter(); }
        ~Running() { table.leave(); }
    };

    struct Taken {
        bool taken = false;     // an entry was there
        bool forDevice = false; // its address is the I2C address
        int index = 0;
        int value = 0;
        bool updatedCell = false;
    };
    enum class Pass { Got, Waiting, TimedOut };
    static constexpr int kPageWrites = 2;

    int device() const;
    int pageRegister() const;
    bool pagesInUse() const;
    int lineDelay() const;
    void loadDefinitions(bool warn);
    void unsetChipPage();
    void resizeValues(int pages);
    // Marks every valid register of page as asked for and not yet answered.
    void expectAnswers(int page);

    Taken takeEntry();
    // Places one taken entry: its cell, the chip page, the answer counts.
    Taken apply(const ReplyEntry& e);
    void takeAll();
    // Takes entries until the reply for index arrives or the ring is empty.
    std::optional<int> takeUntil(int index);
    Pass waitPass(int awaited, int& noReply);
    // The page register's value once two reads in a row agree; nothing when
    // the board did not answer that way (agree::kPageRegister).
    std::optional<int> readPageRegister();
    // Puts the chip on page; false (chip page unknown) when the page
    // register could not be read or did not read back the page written.
    bool selectPageOnChip(int page);
    bool tabChange(int tab);
    void showTab(int tab); // without sending

    bool beginCommand(TableCommand c);
    void endCommand();
    // Reads the runs of valid registers of the displayed page; false after a
    // time-out (its message shown).
    bool readRuns(int passesPerStep, const char* timeoutMessage);
    // Writes one register and waits; see the commands for the limits.
    Pass writeAndWait(int index, int value, int maxPasses, int& noReply);
    // Write All / Write Difference on one page: every valid register (with
    // onlyDifferences, only those that differ), 50 passes each; false after a
    // time-out (its message shown).
    bool writeValidCells(int page, bool onlyDifferences);

    void applyKey(int k, Key key, char ch, KeyOutcome& out);
    void writeSelected(int index, int value);
    // false (its message shown) when the page could not be selected.
    bool ensureDisplayedPageOnChip();
    // What went wrong in the last failed page selection, for its message.
    std::string sendFailureText() const;
    // Shows message (if any) with the page selection's failure under it.
    void pageNotSelected(const char* message, int page);

    CellColour colourFor(int page, int index) const;
    void fillCell(int k);
    void fillAllCells();
    // False when the selected register is valid but was never read.
    bool selectedValueKnown() const;
    void setSelectionFromValue(int value);
    void refreshIndexPanel();

    SendEngine& m_engine;
    ReceivePath& m_rx;
    ReplyRing& m_ring;
    IPump& m_pump;
    IPrompts& m_prompts;
    const ProjectData& m_project;
    const ProjectState& m_state;
    IRegisterTableView m_noView;
    IRegisterTableView* m_view = &m_noView;

    RegisterValues m_values;
    std::vector<std::uint8_t> m_unanswered; // indexed like m_values
    std::vector<std::uint8_t> m_answers;    // indexed like m_values, at most 255
    std::vector<int> m_pageList;
    bool m_fromFiles = false;
    ReadBack m_readBack; // the table's ring read position
    int m_displayedTab = 0;
    int m_displayedPage = 0;
    int m_chipPage = 0;
    std::string m_pageFailure;
    int m_selected = -1;
    int m_selectedValue = 0;
    bool m_displayDifference = false;
    std::array<std::string, kCells> m_cellText;
    std::array<CellColour, kCells> m_cellColour;
    std::string m_addrText, m_dataText, m_indexPanel;
    std::string m_bitRow = "00000000";
    int m_lastBitColumn = -1;

    bool m_pollPaused = false;
    bool m_savedPaused = false;
    int m_running = 0; // operations that send, nested
    bool m_deactivatedMeanwhile = false;
    std::optional<TableCommand> m_command;
    int m_notWritten = 0;
    bool m_keyGuard = false;
    bool m_wheelGuard[2] = {false, false};
};

} // namespace zu
