/*
 * Turns register commands into lines sent to the board and places the replies from the ring on the
 * right page and cell. Replies carry no page, so control goes page first: select the page on the
 * chip, confirm it by read-back, then read or write registers while wait passes take entries and
 * apply() stores them under m_chipPage. The running count and the poll pause, set by
 * beginCommand() and undone by endCommand(), keep the timer's drain() from taking entries a
 * command is waiting for. Views are told of changes as they happen, possibly in the middle of a
 * command.
 */
#include "regtable/RegisterTable.h"

#include "board/Prompts.h"
#include "board/Pump.h"
#include "board/ReceivePath.h"
#include "board/RegisterCommands.h"
#include "board/ReplyRing.h"
#include "board/SendEngine.h"
#include "board/TextUtil.h"
#include "project/ProjectFile.h"
#include "project/ProjectState.h"
#include "regtable/PageField.h"
#include "regtable/RegTableTexts.h"

#include <algorithm>

namespace zu {

namespace {

// A register byte as the table shows it.
std::string hex2(int v) {
    // The mask keeps the low byte, so 0x1A5 is shown as A5 and a negative number cannot spill into
    // more digits.
    return HexText(static_cast<unsigned>(v) & 0xFFu);
}

} // namespace

RegisterTable::RegisterTable(SendEngine& engine, ReceivePath& rx, IPump& pump, IPrompts& prompts,
                             const ProjectData& project, const ProjectState& state,
                             bool displayDifference)
    : m_engine(engine), m_rx(rx), m_ring(rx.ring()), m_pump(pump), m_prompts(prompts),
      m_project(project), m_state(state), m_readBack(m_ring, m_pump),
      m_displayDifference(displayDifference) {
    // Order matters below: the arrays get their page count first because loadDefinitions() reads
    // m_values.pages, and the displayed page comes from the page list it fills. That list must not
    // be empty, since front() is taken unchecked.
    m_cellText.fill("  ");
    m_cellColour.fill(CellColour::Grey);
    m_chipPage = 0;
    resizeValues(EffectiveTotalPage(m_project.link));
    loadDefinitions(true);
    m_displayedTab = 0;
    m_displayedPage = m_pageList.front();
}

// ---- settings -------------------------------------------------------------

// Command lines carry one byte per number; a typed address or page register
// beyond a byte is taken modulo 256, the same way read-backs are compared.
int RegisterTable::device() const {
    return m_project.link.I2CAddress & 0xFF;
}
int RegisterTable::pageRegister() const {
    return m_project.link.PageIndex & 0xFF;
}
bool RegisterTable::pagesInUse() const {
    return m_project.link.IncludePage != 0;
}
int RegisterTable::lineDelay() const {
    return m_project.link.LineDelay;
}

// Replaces the valid map and page list as a whole but leaves the values alone. Callers size the
// arrays first and afterwards choose the displayed tab again, because tab numbers index the new
// list.
void RegisterTable::loadDefinitions(bool warn) {
    const RegisterDefinitions d =
        ReadRegisterDefinitions(EnabledDefinitionFiles(m_project, m_state.folder), m_values.pages);
    // Once, when the window opens: a re-read for a new page count would only
    // repeat it.
    if (warn)
        if (const std::string text = UnreadableDefinitionsMessage(d); !text.empty())
            m_prompts.message(text);
    m_values.valid = d.valid;
    m_pageList = d.pageList;
    m_fromFiles = d.fromFiles;
}

// Keeps the marks and answer counts exactly as long as the values, as all are indexed through
// RegisterValues::at(). Entries added by a larger page count start at 0: not asked for, no
// answers.
void RegisterTable::resizeValues(int pages) {
    m_values.resize(pages);
    m_unanswered.resize(m_values.current.size(), 0);
    m_answers.resize(m_values.current.size(), 0);
}

// Opens the books for a read: apply() later clears the mark and raises the count of each register
// that answers. Invalid registers stay unmarked, since no range read asks for them.
void RegisterTable::expectAnswers(int page) {
    for (int i = 0; i < kCells; ++i)
        if (m_values.isValid(page, i)) {
            m_unanswered[std::size_t(RegisterValues::at(page, i))] = 1;
            m_answers[std::size_t(RegisterValues::at(page, i))] = 0;
        }
}

int RegisterTable::unansweredCount() const {
    int n = 0;
    // The valid map is checked as well because a definitions re-read can make a marked register
    // invalid, and its mark stays in the array.
    for (std::size_t i = 0; i < m_unanswered.size(); ++i)
        n += m_unanswered[i] != 0 && m_values.valid[i] != 0;
    return n;
}

// -1 means unknown, and apply() then stores no values until the page is learnt again. Without
// pages there is only page 0, so the page is known at any time.
void RegisterTable::unsetChipPage() {
    m_chipPage = pagesInUse() ? -1 : 0;
}

// Refused while an operation runs: commands hold page numbers and walk the page list across waits,
// and a resize would pull both from under them.
bool RegisterTable::syncPageCount() {
    if (running())
        return false;
    const int pages = EffectiveTotalPage(m_project.link);
    if (pages == m_values.pages)
        return false;
    resizeValues(pages);
    loadDefinitions(false);
    // With the count going from 8 to 4, a chip page of 5 has no place in the arrays and becomes
    // unknown, while page 2 is kept.
    if (m_chipPage >= pages)
        unsetChipPage();
    const auto it = std::find(m_pageList.begin(), m_pageList.end(), m_displayedPage);
    // The displayed page is looked up by number, since the same page may now sit on another tab.
    // If it is gone, the first tab takes over.
    m_displayedTab = it != m_pageList.end() ? int(it - m_pageList.begin()) : 0;
    m_displayedPage = m_pageList[std::size_t(m_displayedTab)];
    m_view->tabsChanged();
    fillAllCells();
    m_view->pageChanged();
    if (m_selected >= 0) {
        refreshIndexPanel();
        m_view->selectionChanged();
    }
    return true;
}

// ---- the ring -------------------------------------------------------------

RegisterTable::Taken RegisterTable::takeEntry() {
    const std::optional<ReplyEntry> e = m_readBack.take();
    return e ? apply(*e) : Taken{};
}

// Places a reply on the page the chip is believed to be on. The result tells waitPass() whether
// the entry was the awaited one and whether it counts as progress.
RegisterTable::Taken RegisterTable::apply(const ReplyEntry& e) {
    Taken t;
    t.taken = true;
    // An entry for another address is used up but changes nothing; taken stays true so that loops
    // go on to the next entry.
    if ((e.device & 0xFF) != device())
        return t;
    t.forDevice = true;
    t.index = e.index & 0xFF;
    t.value = e.value & 0xFF;
    bool pageReply = false;
    if (!pagesInUse()) {
        m_chipPage = 0;
    } else if (t.index == pageRegister()) {
        const auto& s = m_project.link;
        // A reply from the page register moves the chip page before its value is stored, so the
        // value lands on the page it names. The page is capped at the last one: with 4 pages, a
        // reply naming page 6 counts as page 3.
        m_chipPage =
            std::min(PageBits{s.PageIndexS, s.PageIndexE}.pageOf(t.value), m_values.pages - 1);
        pageReply = true;
    }
    // With the chip page unknown the value cannot be placed on a page.
    if (m_chipPage < 0 || m_chipPage >= m_values.pages)
        return t;
    const int k = t.index;
    m_values.setCurrent(m_chipPage, k, t.value);
    m_unanswered[std::size_t(RegisterValues::at(m_chipPage, k))] = 0;
    // Stops at 255, because a byte counter would wrap to 0 and look like no answer at all.
    if (auto& n = m_answers[std::size_t(RegisterValues::at(m_chipPage, k))]; n < 255)
        ++n;
    bool landed = false;
    // Replies for a page not on screen are stored above without touching a cell.
    if (m_displayedPage == m_chipPage) {
        if (m_values.isValid(m_chipPage, k)) {
            m_cellText[std::size_t(k)] = hex2(t.value);
            m_cellColour[std::size_t(k)] = colourFor(m_chipPage, k);
            m_view->cellChanged(k, true);
            landed = true;
            if (k == m_selected) {
                m_selectedValue = t.value;
                m_addrText = hex2(k);
                m_dataText = m_cellText[std::size_t(k)];
                setSelectionFromValue(t.value);
            }
        } else {
            // An invalid register keeps its value in the arrays, but its cell stays blank and
            // grey.
            m_cellText[std::size_t(k)] = "  ";
            m_cellColour[std::size_t(k)] = CellColour::Grey;
            m_view->cellChanged(k, false);
            if (k == m_selected) {
                m_selectedValue = t.value;
                refreshIndexPanel();
                m_view->selectionChanged();
            }
        }
    }
    // A page register reply counts as progress even when its own cell is not shown, which lets
    // waitPass() restart its silence count.
    t.updatedCell = pageReply || landed;
    return t;
}

void RegisterTable::takeAll() {
    while (takeEntry().taken) {
    }
}

// Entries passed to the callback go through apply(), so replies met on the way to the wanted one
// are placed and not lost. For the page register this also moves m_chipPage as a side effect.
std::optional<int> RegisterTable::takeUntil(int index) {
    const ReadBackResult r = m_readBack.wait(
        readback::kStored,
        [&](const ReplyEntry& e) {
            return (e.device & 0xFF) == device() && (e.index & 0xFF) == index;
        },
        [&](int, const ReplyEntry& e) { apply(e); });
    if (!r.entry)
        return std::nullopt;
    return r.entry->value & 0xFF;
}

void RegisterTable::drain() {
    if (m_pollPaused || running())
        return;
    // Runs before any entry is taken, so that replies are placed in arrays of the page count in
    // force.
    syncPageCount();
    takeAll();
}

// One step of waiting: lets events run so the ring can fill, then takes entries. noReply belongs
// to the caller and counts passes without progress; an entry that updates a cell or the page sets
// it back to 0.
RegisterTable::Pass RegisterTable::waitPass(int awaited, int& noReply) {
    m_pump.processEvents();
    for (;;) {
        const Taken t = takeEntry();
        if (!t.taken)
            break;
        if (t.forDevice && t.index == awaited)
            return Pass::Got;
        // An entry without effect ends this pass as if the ring were empty; what lies behind it is
        // left for the next pass.
        if (!t.updatedCell)
            break;
        noReply = 0;
    }
    // With a line delay of 3, two silent passes wait and return Waiting and the third gives
    // TimedOut. A delay of 1 or less times out on the first silent pass.
    if (++noReply >= lineDelay())
        return Pass::TimedOut;
    m_pump.waitFor(1);
    return Pass::Waiting;
}

// ---- pages ----------------------------------------------------------------

std::optional<int> RegisterTable::readPageRegister() {
    const int reg = pageRegister();
    int silent = 0;
    bool portGone = false;
    // ReadAgreed repeats the first function until its rule is met, and the last function ends it
    // early: at once when the port is gone, or after two tries in a row with neither prompt nor
    // read-back.
    const AgreedRead r = ReadAgreed(
        agree::kPageRegister,
        [&]() -> std::optional<int> {
            const bool prompt = I2CReadByte(m_engine, device(), reg);
            // A lost port needs no second try; a lost prompt on a noisy line
            // does, and its read-back may have come all the same.
            if (!prompt && m_engine.lastFailure() != SendFailure::Timeout) {
                portGone = true;
                return std::nullopt;
            }
            // The page register's own reply, not just the next entry: other
            // traffic may sit in the ring before it.
            const std::optional<int> v = takeUntil(reg);
            silent = prompt || v ? 0 : silent + 1;
            return v;
        },
        [&] { return portGone || silent >= 2; });
    if (r.value)
        return r.value;
    // Tells two failures apart: the board answered but its values did not agree, or sending itself
    // failed.
    m_pageFailure = r.answered || m_engine.lastFailure() == SendFailure::None
                        ? "no two read-backs of page register " + hex2(reg) + " in a row agreed"
                        : sendFailureText();
    return std::nullopt;
}

std::string RegisterTable::sendFailureText() const {
    switch (m_engine.lastFailure()) {
    case SendFailure::PortLost:
    case SendFailure::WriteFailed:
        return "the port was lost";
    case SendFailure::OpenFailed:
        return "the port could not be opened";
    case SendFailure::Timeout:
    case SendFailure::None:
        break;
    }
    return "the board did not answer";
}

// Reads the page register, changes its page bits, writes it and checks the read-back. On return
// m_chipPage is either the confirmed page or -1, and m_pageFailure holds the reason for a failure.
bool RegisterTable::selectPageOnChip(int page) {
    if (!pagesInUse()) {
        m_chipPage = 0;
        return true;
    }
    // Nothing goes to a board in simulation: the page counts as selected.
    if (m_engine.simulationMode.load(std::memory_order_acquire)) {
        m_chipPage = std::clamp(page, 0, m_values.pages - 1);
        return true;
    }
    // Counts as an operation of its own or nests in a command. If it is the outermost one and the
    // window lost activation meanwhile, its destructor sets the chip page back to unknown.
    Running running(*this);
    // The earlier state is put back at the end rather than cleared, since a command around this
    // call has already paused polling and still needs it so.
    const bool paused = m_pollPaused;
    m_pollPaused = true;
    const auto& s = m_project.link;
    const PageBits bits{s.PageIndexS, s.PageIndexE};
    const int reg = pageRegister();
    bool selected = false;
    // The register's other bits are written back as they are, so its value
    // counts only once two reads agree: a read lost or damaged on the line
    // must not reach the chip.
    if (const std::optional<int> old = readPageRegister()) {
        const int value = bits.selectValue(page, *old);
        // Set before the loop, so it is the reason reported when every write went out but no
        // read-back matched.
        m_pageFailure = "page register " + hex2(reg) + " did not read back " + hex2(value);
        for (int n = 0; n < kPageWrites && !selected; ++n) {
            if (!I2CWriteByte(m_engine, device(), reg, value)) {
                m_pageFailure = sendFailureText();
                break;
            }
            const std::optional<int> now = takeUntil(reg);
            // Only the page bits are compared; other bits of the register may read back
            // differently without failing the selection.
            selected = now && bits.pageOf(*now) == bits.pageOf(value);
        }
    }
    // Until a page is confirmed, replies cannot be placed on one.
    m_chipPage = selected ? std::clamp(page, 0, m_values.pages - 1) : -1;
    if (selected)
        m_pageFailure.clear();
    m_pollPaused = paused;
    return selected;
}

void RegisterTable::pageNotSelected(const char* message, int page) {
    const std::string detail = texts::PageNotSelectedText(m_engine.portName(), page, m_pageFailure);
    m_prompts.message(message ? std::string(message) + "\n" + detail : detail);
}

void RegisterTable::showTab(int tab) {
    tab = std::clamp(tab, 0, int(m_pageList.size()) - 1);
    m_displayedTab = tab;
    m_displayedPage = m_pageList[std::size_t(tab)];
    fillAllCells();
    m_view->pageChanged();
}

// Shows the page first and then moves the chip, so the new tab stays on screen even when the
// selection fails. The result speaks of the chip alone.
bool RegisterTable::tabChange(int tab) {
    showTab(tab);
    const bool selected = selectPageOnChip(m_displayedPage);
    if (m_selected >= 0) {
        // The selection now stands for the register on this page.
        if (m_values.isValid(m_displayedPage, m_selected))
            m_selectedValue = m_values.currentValue(m_displayedPage, m_selected);
        m_dataText = m_cellText[std::size_t(m_selected)];
        setSelectionFromValue(m_selectedValue);
    }
    return selected;
}

bool RegisterTable::selectTab(int tab) {
    if (running() || tab < 0 || tab >= int(m_pageList.size()))
        return false;
    // The result is dropped on purpose of the contract: true means the tab was accepted, not that
    // the chip followed.
    tabChange(tab);
    return true;
}

void RegisterTable::deactivated() {
    // A running operation selects its own pages and must keep placing its
    // replies; the page counts as unknown once it is over.
    if (running())
        m_deactivatedMeanwhile = true;
    else
        unsetChipPage();
}

void RegisterTable::enter() {
    ++m_running;
}

void RegisterTable::leave() {
    // Only the outermost operation acts on a deactivation noted meanwhile; an inner one ending
    // must not take the page from the command around it.
    if (--m_running == 0 && m_deactivatedMeanwhile) {
        m_deactivatedMeanwhile = false;
        unsetChipPage();
    }
}

// ---- commands -------------------------------------------------------------

bool RegisterTable::beginCommand(TableCommand c) {
    if (running())
        return false;
    // Must come before enter(), because syncPageCount() refuses to work once running() is true.
    syncPageCount();
    enter();
    m_command = c;
    m_notWritten = 0;
    m_view->commandStarted(c);
    m_savedPaused = m_pollPaused;
    m_pollPaused = true;
    m_readBack.start();
    m_rx.setLineMode(m_project.link.DisplayDebugString != 0);
    return true;
}

void RegisterTable::endCommand() {
    m_pollPaused = m_savedPaused;
    // Copied before the reset because the view is told last. By then running() is false, so a
    // handler may start the next command. Needs a matching beginCommand(), as m_command is read
    // unchecked.
    const TableCommand c = *m_command;
    m_command.reset();
    leave();
    m_view->commandFinished(c);
}

// Sends one range read for each unbroken run of valid registers, so invalid ones are not asked
// for. The caller must have put the chip on the displayed page.
bool RegisterTable::readRuns(int passesPerStep, const char* timeoutMessage) {
    const int page = m_displayedPage;
    int i = 0;
    while (i < kCells) {
        if (!m_values.isValid(page, i)) {
            ++i;
            continue;
        }
        const int first = i;
        while (i + 1 < kCells && m_values.isValid(page, i + 1))
            ++i;
        const int last = i++;
        I2CReadRange(m_engine, device(), first, last);
        int noReply = 0;
        // The limit grows with the run: registers 0x10 to 0x1F at 100 passes per step give 15 *
        // 100 = 1500 passes. A run of one register gives 0, so its reply is left to whoever takes
        // entries next.
        const int limit = (last - first) * passesPerStep;
        for (int n = 0; n < limit; ++n) {
            // Only the run's last register is awaited. Earlier replies are placed on the way, and
            // any that got lost stay marked as unanswered. Reaching the limit without a time-out
            // goes on to the next run without a message.
            const Pass p = waitPass(last, noReply);
            if (p == Pass::Got)
                break;
            if (p == Pass::TimedOut) {
                m_prompts.message(timeoutMessage);
                return false;
            }
        }
    }
    return true;
}

// Got means the register's reply came, TimedOut that the silence count reached the line delay, and
// Waiting that maxPasses ran out first. noReply is the caller's and carries on from one register
// to the next.
RegisterTable::Pass RegisterTable::writeAndWait(int index, int value, int maxPasses, int& noReply) {
    I2CWriteByte(m_engine, device(), index, value);
    for (int n = 0; n < maxPasses; ++n) {
        const Pass p = waitPass(index, noReply);
        if (p != Pass::Waiting)
            return p;
    }
    return Pass::Waiting;
}

CommandResult RegisterTable::readPage() {
    if (!beginCommand(TableCommand::ReadPage))
        return CommandResult::Refused;
    expectAnswers(m_displayedPage);
    fillAllCells();
    m_view->pageChanged();
    bool ok = selectPageOnChip(m_displayedPage);
    if (!ok)
        pageNotSelected(texts::kTimeout4, m_displayedPage);
    // Nothing is read after a failed selection, as the replies could not be placed on a page.
    ok = ok && readRuns(100, texts::kTimeout4);
    endCommand();
    return ok ? CommandResult::Done : CommandResult::TimedOut;
}

CommandResult RegisterTable::readAll() {
    if (!beginCommand(TableCommand::ReadAll))
        return CommandResult::Refused;
    // Forgets the page so that old entries in the ring are not stored as values until a page
    // register reply or a confirmed selection names the page.
    unsetChipPage();
    // A register counts as answered only once its read-back arrives in this
    // run: lines lost on the way leave it marked, not silently stale.
    for (int page : m_pageList)
        expectAnswers(page);
    const int before = m_displayedTab;
    bool ok = true;
    for (int tab = 0; tab < int(m_pageList.size()); ++tab) {
        if (!tabChange(tab)) {
            pageNotSelected(texts::kTimeout5, m_displayedPage);
            ok = false;
            break;
        }
        if (!readRuns(10, texts::kTimeout5)) {
            ok = false;
            break;
        }
    }
    // After a time-out nothing more is sent: the tab comes back on screen
    // only, and the chip stays on the page it is on.
    if (ok)
        tabChange(before);
    else
        showTab(before);
    endCommand();
    return ok ? CommandResult::Done : CommandResult::TimedOut;
}

// Stricter than writeValidCells(): running out of the 20 passes stops the command just as a
// time-out does, with a message of its own.
CommandResult RegisterTable::writePage() {
    if (!beginCommand(TableCommand::WritePage))
        return CommandResult::Refused;
    const int page = m_displayedPage;
    bool ok = selectPageOnChip(page);
    if (!ok)
        pageNotSelected(texts::kTimeout5, page);
    int noReply = 0;
    for (int i = 0; i < kCells && ok; ++i) {
        if (!m_values.isValid(page, i))
            continue;
        // A register never read has no value to write back.
        if (!m_values.isRead(page, i)) {
            ++m_notWritten;
            continue;
        }
        const Pass p = writeAndWait(i, m_values.currentValue(page, i), 20, noReply);
        if (p == Pass::TimedOut) {
            m_prompts.message(texts::kTimeout5);
            ok = false;
        } else if (p == Pass::Waiting) {
            m_prompts.message(texts::kTimeout6);
            ok = false;
        }
    }
    endCommand();
    return ok ? CommandResult::Done : CommandResult::TimedOut;
}

bool RegisterTable::writeValidCells(int page, bool onlyDifferences) {
    int noReply = 0;
    for (int i = 0; i < kCells; ++i) {
        if (!m_values.isValid(page, i))
            continue;
        // A register never read has no value to write back.
        if (!m_values.isRead(page, i)) {
            // Counted before the difference test, so Write Difference reports unread registers
            // too.
            ++m_notWritten;
            continue;
        }
        if (onlyDifferences && !m_values.differs(page, i))
            continue;
        // Only a time-out stops the page; when the 50 passes run out, the next register is written
        // all the same.
        if (writeAndWait(i, m_values.currentValue(page, i), 50, noReply) == Pass::TimedOut) {
            m_prompts.message(texts::kTimeout6);
            return false;
        }
    }
    return true;
}

CommandResult RegisterTable::writeAll() {
    if (!beginCommand(TableCommand::WriteAll))
        return CommandResult::Refused;
    unsetChipPage();
    bool ok = true;
    // Goes through the tabs and shows each page as it is written. Afterwards the last tab reached
    // stays on screen.
    for (int tab = 0; tab < int(m_pageList.size()) && ok; ++tab) {
        if (!tabChange(tab)) {
            pageNotSelected(texts::kTimeout6, m_displayedPage);
            ok = false;
            break;
        }
        ok = writeValidCells(m_displayedPage, false);
    }
    endCommand();
    return ok ? CommandResult::Done : CommandResult::TimedOut;
}

CommandResult RegisterTable::writeDifference() {
    if (!beginCommand(TableCommand::WriteDifference))
        return CommandResult::Refused;
    unsetChipPage();
    bool ok = true;
    // Goes through page numbers instead of tabs and leaves the display alone. m_displayedPage may
    // therefore differ from the chip page when this ends.
    for (int page = 0; page < m_values.pages && ok; ++page) {
        if (!selectPageOnChip(page)) {
            pageNotSelected(texts::kTimeout6, page);
            ok = false;
            break;
        }
        ok = writeValidCells(page, true);
    }
    endCommand();
    return ok ? CommandResult::Done : CommandResult::TimedOut;
}

void RegisterTable::toggleDisplayDifference() {
    m_displayDifference = !m_displayDifference;
    // Only colours are worked out anew; the cell texts stay, and selectText is false because no
    // read-back landed.
    for (int k = 0; k < kCells; ++k) {
        m_cellColour[std::size_t(k)] =
            m_values.isValid(m_displayedPage, k) ? colourFor(m_displayedPage, k) : CellColour::Grey;
        m_view->cellChanged(k, false);
    }
}

void RegisterTable::setCurrentAsReference() {
    // A register never read keeps its reference: 0 is not its value.
    for (std::size_t i = 0; i < m_values.current.size(); ++i)
        if (m_values.read[i] != 0)
            m_values.reference[i] = m_values.current[i];
    const bool mode = m_displayDifference;
    // Two inversions cancel out: with the mode on, it is set off here and the toggle turns it on
    // again, recolouring every cell against the new reference.
    m_displayDifference = !mode; // recolour as the toggle does, keeping the mode
    toggleDisplayDifference();
}

} // namespace zu
