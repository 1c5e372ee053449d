/*
 * Moves values between the panel's component slots and the board's registers. A read or write
 * selects the device's page, sends a command line and waits in the reply ring for the matching
 * answer; up to four register fields are then joined into one value, which ShowValue puts into the
 * slot's control values for the view. takeEntry keeps the shared state, each device's current page
 * and the full index of the replies taken, and both page selection and the cached reads of a pass
 * depend on it. ReadAll and WriteAll run this slot by slot until a failure, Stop or abort.
 */
#include "panels/PanelEngine.h"

#include "board/Numbers.h"
#include "board/Prompts.h"
#include "board/Pump.h"
#include "board/ReceivePath.h"
#include "board/RegisterCommands.h"
#include "board/SendEngine.h"
#include "board/Settings.h"
#include "board/SimulationImage.h"
#include "board/TextUtil.h"
#include "panels/Expression.h"
#include "panels/PanelControls.h"
#include "panels/PanelTexts.h"
#include "regtable/PageField.h"

#include <algorithm>
#include <cstdio>

namespace zu::panels {

namespace {

std::string hex2(int v) {
    return HexText(unsigned(v) & 0xFFu, 2);
}

} // namespace

// Spreads a component's value over its fields, the first used field taking the highest bits, and
// leaves each part shifted to its place in the register. With field 0 as bits 5..4 and field 1 as
// bits 7..0, 0x2C5 gives 0x20 (the 2 moved up by 4) and 0xC5.
std::array<std::uint32_t, kFields> SplitValue(const stReg& reg, std::uint32_t value) {
    std::array<std::uint32_t, kFields> out{};
    for (int k = 0; k < kFields; ++k) {
        const Field& f = reg.fields[std::size_t(k)];
        if (!f.used())
            continue;
        // Widths of the fields that follow: the number of value bits that lie below this field.
        // Unused fields have width 0 and add nothing.
        int after = 0;
        for (int j = k + 1; j < kFields; ++j)
            after += reg.fields[std::size_t(j)].width();
        // A field with 32 or more bits below it lies outside a 32-bit value and gets zero. The
        // 64-bit type keeps the later shift by f.low from losing high bits before the mask is
        // applied.
        const std::uint64_t part = after >= 32 ? 0 : (std::uint64_t(value) >> after);
        out[std::size_t(k)] = std::uint32_t(((part << f.low) & (std::uint64_t(f.ones()) << f.low)));
    }
    return out;
}

// The reverse of SplitValue, taking whole register bytes: bits outside each field are dropped, so
// a raw read-back can be passed in. With the same fields as there, 0x20 and 0xC5 give 2, then 2 x
// 256 + 0xC5 = 0x2C5.
std::uint32_t AssembleValue(const stReg& reg, const std::array<std::uint32_t, kFields>& regs) {
    std::uint64_t v = 0;
    for (int k = 0; k < kFields; ++k) {
        const Field& f = reg.fields[std::size_t(k)];
        if (!f.used())
            continue;
        v = (v << f.width()) + ((regs[std::size_t(k)] >> f.low) & f.ones());
    }
    return std::uint32_t(v);
}

// m_readBack is built from the ring and pump inside m_link, so m_link has to be declared before it
// in the class. The full indices start at -1 because no reply has been taken yet.
PanelEngine::PanelEngine(PanelConfig config, PanelLink link)
    : m_cfg(std::move(config)), m_link(std::move(link)), m_values(kSlots),
      m_readBack(m_link.rx.ring(), m_link.pump) {
    m_fullIndex.fill(-1);
}

// The test that register access for a slot rests on. An address of 0 or below means that no device
// address was resolved, and without a used field there is no register to name.
bool PanelEngine::accessible(int slot) const {
    const stEditComp& s = m_cfg.comp[std::size_t(slot)];
    return s.inUse && s.hasRegister && s.reg.address > 0 && s.reg.usedFields() > 0;
}

void PanelEngine::setLineMode() {
    m_link.rx.setLineMode(m_link.settings.DisplayDebugString != 0);
}

// Keeps the text twice: m_lastDetail without the port name, so that SelectPage can build it into a
// longer message, and m_lastFailure with the port in front when the failure happened on the wire.
void PanelEngine::fail(const std::string& what, bool onWire) {
    m_failureOnWire = onWire;
    m_lastDetail = what;
    const std::string port = m_link.portName ? m_link.portName() : std::string();
    m_lastFailure = port.empty() || !onWire ? what : port + ": " + what;
}

// RunMacro calls this once before its first line, so that the replies it drains afterwards are
// counted from there.
void PanelEngine::syncReadPosition() {
    m_readBack.start();
}

// Silent once the panel is aborted: the wait that failed was then ended by closing the panel, and
// that needs no message.
void PanelEngine::showFailure(const char* message) {
    if (m_aborted)
        return;
    // A failure that never reached the wire is no time-out: its own words.
    m_link.prompts.message(m_failureOnWire ? std::string(message) + "\n" + m_lastFailure
                                           : m_lastFailure);
}

// Clearing the pass flags ends a pass at its next slot, while m_aborted also ends a wait in
// progress, because waitReply hands it to the wait as its stop condition.
void PanelEngine::abort() {
    m_aborted = true;
    m_reading = false;
    m_writing = false;
}

// Another window may have switched pages in the meantime, so no remembered page counts any more
// and the next SelectPage of a paged device sends its page again.
void PanelEngine::activated() {
    for (DeviceSlot& d : m_cfg.devices)
        d.currentPage = -1;
}

// Starts a new cache period. readCached walks back only as far as the first entry not marked as
// taken, so after this it finds nothing but replies taken from now on.
void PanelEngine::clearTaken() {
    ReplyRing& ring = m_link.rx.ring();
    for (int i = 0; i < ReplyRing::kSize; ++i)
        ring.setTaken(i, 0);
    m_fullIndex.fill(-1);
}

// The page a page-select register value names: the Default Device's page field
// by the project's page bits, any other device's by the whole byte.
int PanelEngine::pageOfDevice(int d, int regValue) const {
    const DeviceSlot& dev = m_cfg.devices[std::size_t(d)];
    const LinkSettings& s = m_link.settings;
    if (dev.address == s.I2CAddress && dev.pageRegister == s.PageIndex)
        return PageBits{s.PageIndexS, s.PageIndexE}.pageOf(regValue);
    return regValue & 0xFF;
}

// True without sending when d is no device slot, the device has no pages or the page is already
// current. A page counts as current only after its select line went out; a failed read or send
// sets it to -1, so that the next access selects again instead of relying on a page nobody knows.
bool PanelEngine::SelectPage(int d, int page) {
    if (d < 0 || d >= kDeviceSlots)
        return true;
    DeviceSlot& dev = m_cfg.devices[std::size_t(d)];
    if (dev.pageRegister < 0 || page == dev.currentPage)
        return true;
    const LinkSettings& s = m_link.settings;
    const std::string what =
        "page " + std::to_string(page) + " of " + hex2(dev.address) + " not selected: ";
    // Any device other than the Default Device takes the page as the whole byte of its page
    // register.
    int value = page & 0xFF;
    if (dev.address == s.I2CAddress && dev.pageRegister == s.PageIndex) {
        const PageBits bits{s.PageIndexS, s.PageIndexE};
        // A page the field cannot hold would spill into the register's other
        // bits and select some other page: nothing is sent for it.
        if (bits.pageOf(bits.selectValue(page, 0)) != page) {
            // currentPage stays as it is: nothing was sent, so the device is still on the page it
            // had. The false marks a failure that never reached the wire, which showFailure shows
            // without calling it a time-out.
            fail(PageDoesNotFitMessage(page, s.PageIndexS, s.PageIndexE, hex2(dev.pageRegister)),
                 false);
            return false;
        }
        // Bits of the page register outside the page field keep their value.
        // They are written back as read, so the value counts only once two
        // reads in a row agree: a read lost or damaged on the line must not
        // reach the chip.
        if (bits.mask() != 0xFF) {
            // A board that answers neither of two reads is not asked again.
            int unanswered = 0;
            const AgreedRead old = ReadAgreed(
                agree::kPageRegister,
                [&]() -> std::optional<int> {
                    // Device -1 makes ReadRegister skip page selection, which would otherwise call
                    // this method again without end, and makes waitReply accept the reply whatever
                    // page is current.
                    const Value v = ReadRegister(-1, dev.address, dev.pageRegister);
                    if (!v) {
                        ++unanswered;
                        return std::nullopt;
                    }
                    return int(*v);
                },
                [&] { return unanswered >= 2; });
            if (!old.answered) {
                dev.currentPage = -1;
                // m_lastDetail holds the reason of the failed read without the port name, so the
                // port appears once in the joined message.
                fail(what + m_lastDetail);
                return false;
            }
            if (!old.value) {
                dev.currentPage = -1;
                fail(what + "no two read-backs of page register " + hex2(dev.pageRegister) +
                     " in a row agreed");
                return false;
            }
            value = bits.selectValue(page, *old.value);
        } else {
            // The page field fills the whole byte, so there are no other bits to keep and no read
            // is needed first.
            value = bits.selectValue(page, 0);
        }
    }
    // sendAwaited also returns true after a time-out, so a page select without a prompt counts as
    // done. If a reply from the page register is taken later, takeEntry sets currentPage to the
    // page it reports.
    if (!sendAwaited(WriteCommandLine(dev.address, dev.pageRegister & 0xFF, value))) {
        dev.currentPage = -1;
        return false;
    }
    // Set after the send, since the read-backs above pass through takeEntry, which sets
    // currentPage to the page the register held before.
    dev.currentPage = page;
    m_link.pump.sleepMs(10);
    m_link.pump.processEvents();
    return true;
}

// Files one reply: updates the device's page if it came from a page register, then stores its full
// index and marks it taken. The page comes first, so that a page register's own reply is filed
// under the page it has just reported: register 0xFF reporting page 3 becomes 0x3FF.
int PanelEngine::takeEntry(int pos) {
    ReplyRing& ring = m_link.rx.ring();
    const ReplyEntry e = ring.entry(pos);
    for (int d = 0; d < kDeviceSlots; ++d) {
        DeviceSlot& dev = m_cfg.devices[std::size_t(d)];
        if (dev.pageRegister >= 0 && e.device == dev.address && e.index == dev.pageRegister) {
            dev.currentPage = pageOfDevice(d, e.value);
            break;
        }
    }
    int full = e.index;
    for (const DeviceSlot& dev : m_cfg.devices)
        if (dev.address == e.device && dev.pageRegister >= 0) {
            // A reply carries only the register's low byte. With the device on page 2, index 0x34
            // is filed as 0x234; on page 0 or an unknown page it stays 0x34.
            if (dev.currentPage > 0)
                full += 256 * dev.currentPage;
            break;
        }
    m_fullIndex[std::size_t(pos)] = full;
    ring.setTaken(pos, 1);
    return full;
}

// Waits for the reply to the request just sent and returns its byte, or nothing with the reason
// recorded by fail. For full index 0x234 a reply must name register 0x34, and on a paged device
// whose page is known that page must be 2.
Value PanelEngine::waitReply(int d, int address, int index, Match match) {
    const int page = index / 256;
    const bool paged = d >= 0 && m_cfg.devices[std::size_t(d)].pageRegister >= 0;
    const ReadBackResult r = m_readBack.wait(
        readback::kPanel,
        [&](const ReplyEntry& e) {
            if (e.device != address || e.index != (index & 0xFF))
                return false;
            // An indirect access selects the page of its index port only, so the data port's reply
            // is matched by device and register number without a page check.
            if (match == Match::DataPort)
                return true;
            // The request selected its page just before; a page that became
            // unknown meanwhile (another window activated) does not fail it.
            const int known = paged ? m_cfg.devices[std::size_t(d)].currentPage : -1;
            return !paged || known < 0 || known == page;
        },
        [&](int pos, const ReplyEntry&) { takeEntry(pos); }, [&] { return m_aborted; });
    switch (r.end) {
    case ReadBackEnd::Matched:
        return std::uint32_t(r.entry->value & 0xFF);
    case ReadBackEnd::Stopped:
        fail("the panel was closed during the wait");
        break;
    case ReadBackEnd::IdleLimit:
        fail("no answer from the board to `" + m_command + "`");
        break;
    }
    return std::nullopt;
}

namespace {

// The command line as the terminal shows it, without its CR.
std::string shownCommand(const std::string& line) {
    // A line without a CR comes back whole, because find then gives npos and substr takes
    // everything.
    return line.substr(0, line.find('\r'));
}

} // namespace

// Why a line did not go out, or the port went away while it did.
void PanelEngine::failSend(const std::string& shown) {
    switch (m_link.engine.lastFailure()) {
    case SendFailure::Timeout:
        fail("no answer from the board to `" + shown + "`");
        break;
    case SendFailure::PortLost:
        fail("connection lost while `" + shown + "` was sent");
        break;
    case SendFailure::OpenFailed:
        fail("the port could not be opened to send `" + shown + "`");
        break;
    case SendFailure::WriteFailed:
        fail("writing `" + shown + "` to the port failed");
        break;
    case SendFailure::None:
        fail("`" + shown + "` was not sent: another command was being sent");
        break;
    }
}

// False when no reply can be expected, with the reason recorded, so callers return at once instead
// of waiting. The command is stored before it is sent because waitReply names it when no answer
// comes.
bool PanelEngine::sendAwaited(const std::string& line) {
    m_command = shownCommand(line);
    if (m_link.engine.SendCommand(line))
        return true;
    // A line that went out may still get its read-back without a prompt.
    if (m_link.engine.lastFailure() == SendFailure::Timeout)
        return true;
    failSend(m_command);
    return false;
}

// Reads one register byte from the board. With d below 0 no page is selected and only the low byte
// of index counts.
Value PanelEngine::ReadRegister(int d, int address, int index) {
    Guard g(*this);
    if (d >= 0 && !SelectPage(d, index / 256))
        return std::nullopt;
    // The order matters: SelectPage may itself read a register, which restarts the read position
    // and replaces m_command, so it has to be finished first. The restart comes before the send so
    // that a reply arriving while the line goes out is still seen by the wait.
    m_readBack.start();
    if (!sendAwaited(ReadCommandLine(address, index & 0xFF)))
        return std::nullopt;
    return waitReply(d, address, d >= 0 ? index : (index & 0xFF), Match::FullIndex);
}

// Reads a register behind an index and data port pair: index 0x12 through ports 0x40 and 0x41
// writes 0x12 to 0x40, waits for the reply from 0x40 and then reads 0x41.
Value PanelEngine::ReadRegisterIndirect(int d, int address, int index, int indexPort,
                                        int dataPort) {
    Guard g(*this);
    if (!SelectPage(d, indexPort / 256))
        return std::nullopt;
    m_readBack.start();
    // The data port is read only after the index port has answered; read earlier, it could still
    // deliver the byte of the previous index.
    if (!sendAwaited(WriteCommandLine(address, indexPort & 0xFF, index & 0xFF)) ||
        !waitReply(d, address, indexPort, Match::FullIndex))
        return std::nullopt;
    m_readBack.start();
    if (!sendAwaited(ReadCommandLine(address, dataPort & 0xFF)))
        return std::nullopt;
    return waitReply(d, address, dataPort, Match::DataPort);
}

// Writes the bits named by bitSpec (high x 16 + low, so bits 7..4 are 0x74) and returns the
// register's byte as read back. The value must already be shifted into place, as SplitValue leaves
// it. An indexPort of 0 or above chooses indirect access; the page selected is then the port's,
// not the target register's.
Value PanelEngine::WriteField(int d, int address, std::uint32_t value, int bitSpec, int index,
                              int dataPort, int indexPort) {
    Guard g(*this);
    const bool indirect = indexPort >= 0;
    if (!SelectPage(d, (indirect ? indexPort : index) / 256))
        return std::nullopt;
    m_readBack.start();
    const std::string line =
        indirect ? WriteBitsLine(address, indexPort & 0xFF, dataPort & 0xFF, index & 0xFF, bitSpec,
                                 int(value & 0xFF))
                 : WriteBitsLine(address, -1, dataPort, index & 0xFF, bitSpec, int(value & 0xFF));
    if (!sendAwaited(line))
        return std::nullopt;
    return indirect ? waitReply(d, address, dataPort, Match::DataPort)
                    : waitReply(d, address, index, Match::FullIndex);
}

namespace {

// The register a write line names: ") dd ii vv", "b dd ii bs vv",
// "! dd ip dp ii vv" or "@ dd ip dp ii bs vv"; "<QM>" stands for the Default
// Device as the send engine fills it in. Other lines write nothing known.
std::optional<PanelEngine::Written> writtenBy(std::string line, int defaultAddress) {
    if (const auto qm = line.find("<QM>"); qm != std::string::npos)
        line.replace(qm, 4, HexText(unsigned(defaultAddress) & 0xFFu, 2));
    std::vector<int> numbers;
    std::size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
        ++i;
    if (i >= line.size())
        return std::nullopt;
    const char form = line[i++];
    std::string token;
    // Runs one step past the end with a blank standing in, so that the last number is closed like
    // the others.
    for (; i <= line.size(); ++i) {
        const char c = i < line.size() ? line[i] : ' ';
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            if (!token.empty()) {
                const auto v = ReadHexByte(token);
                // One token that is no hex byte makes the whole line unknown: its numbers could no
                // longer be assigned to device and register with certainty.
                if (!v)
                    return std::nullopt;
                numbers.push_back(*v);
                token.clear();
            }
        } else {
            token.push_back(c);
        }
    }
    PanelEngine::Written w;
    switch (form) {
    case ')':
    case 'b':
        // The count includes the value, and for 'b' the bit range before it, though neither is
        // kept. "b 88 B6 77 80" gives device 0x88 and register 0xB6.
        if (numbers.size() != (form == ')' ? 3u : 4u))
            return std::nullopt;
        w.address = numbers[0];
        w.index = numbers[1];
        return w;
    case '!':
    case '@':
        // "! 88 40 41 12 55" gives device 0x88, index port 0x40, data port 0x41 and register 0x12.
        if (numbers.size() != (form == '!' ? 5u : 6u))
            return std::nullopt;
        w.address = numbers[0];
        w.indexPort = numbers[1];
        w.dataPort = numbers[2];
        w.index = numbers[3];
        return w;
    default:
        return std::nullopt;
    }
}

} // namespace

// Sends one line of a list and keeps count in run. A line without an answer is tolerated as long
// as some line was answered; two silent lines with no answer at all end the list, so a dead board
// does not cost a time-out for each line. Once ended, a run refuses further lines.
bool PanelEngine::SendListLine(const std::string& line, ListRun& run) {
    if (run.ended)
        return false;
    const std::string shown = shownCommand(line);
    if (m_link.engine.SendCommand(line)) {
        ++run.answered;
    } else if (m_link.engine.lastFailure() == SendFailure::Timeout) {
        ++run.silent;
        if (run.answered == 0 && run.silent >= 2) {
            fail("the board answered none of the lines; no answer to `" + shown + "`");
            run.ended = true;
            return false;
        }
    } else {
        m_command = shown;
        failSend(shown);
        run.ended = true;
        return false;
    }
    // Silent lines are recorded too, since they may have reached the chip.
    if (auto w = writtenBy(shown, m_link.settings.I2CAddress)) {
        for (const DeviceSlot& dev : m_cfg.devices)
            if (dev.address == w->address && dev.pageRegister >= 0) {
                // The page as known when the line went out. If it is -1, RefreshWritten takes the
                // write as possibly meant for any page.
                w->page = dev.currentPage;
                break;
            }
        run.written.push_back(*w);
    }
    return true;
}

// To be called after the last line. It catches what SendListLine lets pass, a list whose single
// line got no answer. A list that sent nothing succeeds.
bool PanelEngine::FinishList(ListRun& run) {
    if (run.ended)
        return false;
    if (run.answered == 0 && run.silent > 0) {
        fail("the board answered none of the lines");
        run.ended = true;
        return false;
    }
    return true;
}

// Reads again and shows each accessible slot that has a field in one of the written registers,
// except exceptSlot, which WriteValue handles itself. Command lists run by these reads are not
// collected, so one refresh does not set off another. The first failed read ends it.
bool PanelEngine::RefreshWritten(const std::vector<Written>& written, int exceptSlot) {
    if (written.empty() || simulation())
        return true;
    const auto wrote = [&](const stReg& r) {
        for (const Written& w : written) {
            if (w.address != r.address || (w.indexPort >= 0) != r.indirect())
                continue;
            if (r.indirect() &&
                ((r.indirectAddr & 0xFF) != w.indexPort || (r.indirectData & 0xFF) != w.dataPort))
                continue;
            // A component on full index 0x2B6 matches a write to 0xB6 on page 2 or on an unknown
            // page, but not on page 1. Indirect registers are compared without the page.
            for (const Field& f : r.fields)
                if (f.used() && (f.index & 0xFF) == w.index &&
                    (r.indirect() || w.page < 0 || f.index / 256 == w.page))
                    return true;
        }
        return false;
    };
    for (int slot = 0; slot < kSlots; ++slot) {
        if (slot == exceptSlot || !accessible(slot) || !wrote(m_cfg.comp[std::size_t(slot)].reg))
            continue;
        const Value v = ReadValue(slot);
        ShowValue(slot, v);
        if (!v)
            return false;
    }
    return true;
}

// Sends the pieces of text between ';' or CR as lines of their own. A piece exactly equal to word
// is not sent but sets marked, and the pieces after it still go out: ") 88 22 33;NOWRITE" sends
// one line and returns marked.
PanelEngine::ListResult PanelEngine::RunCommandList(const std::string& text, const char* word,
                                                    std::vector<Written>* written) {
    ListResult result;
    ListRun run;
    const std::string mark = word ? std::string(word) + "\r" : std::string();
    std::string line;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        // The end of the text acts as a separator, so the last piece needs no ';' after it.
        const char c = (i == text.size() || text[i] == ';') ? '\r' : text[i];
        if (c == '\n')
            continue;
        line.push_back(c);
        if (c != '\r')
            continue;
        if (!mark.empty() && line == mark) {
            result.marked = true;
        } else if (!SendListLine(line, run)) {
            result.sent = false;
            break;
        }
        line.clear();
    }
    if (result.sent && !FinishList(run))
        result.sent = false;
    // Handed over even when the list broke off, because the lines before the failure did go out.
    if (written)
        written->insert(written->end(), run.written.begin(), run.written.end());
    return result;
}

Value PanelEngine::assembleFromImage(const stReg& r) const {
    std::array<std::uint32_t, kFields> regs{};
    for (int k = 0; k < kFields; ++k)
        if (r.fields[std::size_t(k)].used())
            regs[std::size_t(k)] =
                std::uint32_t(m_link.simulationImage.value(r.fields[std::size_t(k)].index));
    return AssembleValue(r, regs);
}

// Looks for a byte already received in this pass, newest first, so a later reply wins over an
// earlier one. The search goes by full index, which keeps the same register number on two pages
// apart.
Value PanelEngine::readCached(int d, int address, int index) {
    (void)d;
    const ReplyRing& ring = m_link.rx.ring();
    int pos = m_readBack.position();
    for (int n = 0; n < ReplyRing::kSize; ++n) {
        // Steps back around the ring: from position 0 it goes on at kSize - 1.
        pos = pos == 0 ? ReplyRing::kSize - 1 : pos - 1;
        const ReplyEntry e = ring.entry(pos);
        if (!e.taken)
            break;
        if (e.device == address && m_fullIndex[std::size_t(pos)] == index)
            return std::uint32_t(e.value & 0xFF);
    }
    return std::nullopt;
}

// Gets a component's value from the simulation image or, after its pre-command, field by field
// from the board. One field without an answer fails the whole value, since a partly read value
// would look like a real one.
Value PanelEngine::ReadDescription(const stReg& r, bool cached) {
    Guard g(*this);
    if (m_link.simulationMode && m_link.simulationMode())
        return assembleFromImage(r);
    setLineMode();
    if (!r.preCommand.empty() && !RunCommandList(r.preCommand, "NOWRITE").sent)
        return std::nullopt;
    // A pre-command that sends lines can change what the registers return, so a byte received
    // before it does not count. "NOWRITE" alone sends nothing and leaves the cache usable.
    const bool mayCache = cached && (r.preCommand.empty() || r.preCommand == "NOWRITE");
    std::array<std::uint32_t, kFields> regs{};
    for (int k = 0; k < kFields; ++k) {
        const Field& f = r.fields[std::size_t(k)];
        if (!f.used())
            continue;
        Value v;
        if (r.indirect()) {
            // Not cached: each indirect read answers from the same data port, so its reply does
            // not tell which index it belongs to.
            v = ReadRegisterIndirect(r.device, r.address, f.index, r.indirectAddr, r.indirectData);
        } else {
            if (mayCache)
                v = readCached(r.device, r.address, f.index);
            if (!v)
                v = ReadRegister(r.device, r.address, f.index);
        }
        if (!v)
            return std::nullopt;
        regs[std::size_t(k)] = *v;
    }
    return AssembleValue(r, regs);
}

Value PanelEngine::ReadValue(int slot) {
    return ReadDescription(m_cfg.comp[std::size_t(slot)].reg, false);
}

// For passes: components that share a register take its byte from one read. ReadValue is for the
// cases where the register may have changed and has to be asked again.
Value PanelEngine::ReadValueCached(int slot) {
    return ReadDescription(m_cfg.comp[std::size_t(slot)].reg, true);
}

// Runs the pre-command, writes the fields, runs the post-command and shows what the registers then
// hold. Returns that value, or nothing when a step failed; an inaccessible slot is left untouched.
// The value is cut to the field mask first.
Value PanelEngine::WriteValue(int slot, std::uint32_t v) {
    Guard g(*this);
    const stReg& r = m_cfg.comp[std::size_t(slot)].reg;
    if (!accessible(slot))
        return std::nullopt;
    setLineMode();
    v &= r.mask;
    Value final;
    // Registers of other components that the command lists write are read
    // again afterwards, so the panel does not keep showing their old values.
    std::vector<Written> written;
    const ListResult pre =
        r.preCommand.empty() ? ListResult{} : RunCommandList(r.preCommand, "NOWRITE", &written);
    if (!pre.sent) {
        // No register write follows a pre-command that failed.
        ShowValue(slot, std::nullopt);
        return std::nullopt;
    }
    // "NOWRITE" in the pre-command leaves out the register write: the slot is read and shows what
    // the register holds, not the value asked for.
    if (pre.marked) {
        final = ReadValue(slot);
        ShowValue(slot, final);
        if (final)
            RefreshWritten(written, slot);
        return final;
    }
    const auto parts = SplitValue(r, v);
    std::array<std::uint32_t, kFields> regs{};
    const Field& f1 = r.fields[0];
    const bool special =
        (r.address == 0x88 || r.address == 0x8A) && f1.index == 0xB6 && f1.high == 7 && f1.low == 7;
    // 0x77 is bits 7..7 as a bit range. The order is 0xB6, then 0xB2 with the byte just read from
    // it, then 0xB6 once more, and the last read-back is the one shown.
    if (special) {
        // This bit only takes effect once 0xB2 is written again after it.
        if (!WriteField(r.device, r.address, parts[0], 0x77, f1.index, r.indirectData,
                        r.indirectAddr))
            return ShowValue(slot, std::nullopt), std::nullopt;
        const Value b2 = ReadRegister(r.device, r.address, 0xB2);
        if (!b2 || !WriteField(r.device, r.address, *b2, kWholeByte, 0xB2, r.indirectData, -1))
            return ShowValue(slot, std::nullopt), std::nullopt;
        const Value again = WriteField(r.device, r.address, parts[0], 0x77, f1.index,
                                       r.indirectData, r.indirectAddr);
        if (!again)
            return ShowValue(slot, std::nullopt), std::nullopt;
        regs[0] = *again;
    } else {
        for (int k = 0; k < kFields; ++k) {
            const Field& f = r.fields[std::size_t(k)];
            if (!f.used())
                continue;
            const Value rb = WriteField(r.device, r.address, parts[std::size_t(k)], f.bitSpec(),
                                        f.index, r.indirectData, r.indirectAddr);
            if (!rb) {
                ShowValue(slot, std::nullopt);
                return std::nullopt;
            }
            // The byte read back is kept, not the part sent, so the control shows what the chip
            // accepted.
            regs[std::size_t(k)] = *rb;
        }
        if (r.fields[1].used() && !r.indirect()) {
            // Later writes may have changed field 1's register.
            const Value r1 = ReadRegister(r.device, r.address, f1.index);
            if (!r1) {
                ShowValue(slot, std::nullopt);
                return std::nullopt;
            }
            regs[0] = *r1;
        }
    }
    final = AssembleValue(r, regs);
    if (!r.postCommand.empty()) {
        const ListResult post = RunCommandList(r.postCommand, "NOREAD", &written);
        if (!post.sent)
            final = std::nullopt;
        else
            final = post.marked ? Value(v) : ReadValue(slot);
    }
    ShowValue(slot, final);
    // The slot already shows its own value here; a component that could not be read again still
    // makes the write count as failed.
    if (final && !RefreshWritten(written, slot))
        return std::nullopt;
    return final;
}

// Puts a value into the fields of each control kind, whichever the slot has. Without a value only
// the failed mark is set, and the last text and position stay. m_reading is set while the view
// updates, so that control handlers started by the update find the engine busy and do not write
// the value back; the former state returns afterwards.
void PanelEngine::ShowValue(int slot, Value value) {
    const bool was = m_reading;
    m_reading = true;
    ControlValues& c = m_values[std::size_t(slot)];
    const stEditComp& s = m_cfg.comp[std::size_t(slot)];
    if (!value) {
        c.failed = true;
    } else {
        const std::uint32_t v = *value;
        c.failed = false;
        c.known = true;
        c.editText = formatValue(slot, v);
        c.scrollPos = v;
        // A value with no item of its own selects nothing: with four items, 5 gives -1.
        const auto pick = [&](Kind k) { return v < s.c(k).items.size() ? int(v) : -1; };
        c.comboIndex = pick(Kind::Combo);
        c.radioIndex = pick(Kind::Radio);
        c.checked = v != 0;
        c.gridBits = v;
    }
    m_view->slotChanged(slot);
    m_reading = was;
}

void PanelEngine::DrainReplies() {
    // The position is noted before each take() because take() moves it on, and takeEntry needs the
    // entry just passed.
    for (int pos = m_readBack.position(); m_readBack.take(); pos = m_readBack.position())
        takeEntry(pos);
}

std::string PanelEngine::formatValue(int slot, std::uint32_t v) const {
    const int width = m_cfg.comp[std::size_t(slot)].reg.width;
    // Unsigned, so that every value shown can be typed back (a 32-bit value
    // above 2^31 is no negative number).
    if (m_decimal)
        return std::to_string(v);
    // One hex digit for every four bits begun: a 5-bit field gets two, a 12-bit field three. A
    // width of 0 still gets one.
    return HexText(v, std::max(1, (width + 3) / 4));
}

// An edit box holds an unsigned number of the display's base, blanks around
// it allowed. Values beyond 32 bits saturate; the caller clamps at the mask.
Value PanelEngine::parseEdit(const std::string& text) const {
    std::size_t i = 0, end = text.size();
    while (i < end && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    while (end > i && (text[end - 1] == ' ' || text[end - 1] == '\t'))
        --end;
    const auto v =
        ReadInteger(std::string_view(text).substr(i, end - i), policy::EditValue(m_decimal));
    if (!v)
        return std::nullopt;
    return std::uint32_t(*v);
}

// What a write pass sends for the slot. The order of the tests decides when a slot has several
// controls. An edit box beside a macro button holds a calculation's result and is passed over.
Value PanelEngine::valueFromControls(int slot) const {
    const stEditComp& s = m_cfg.comp[std::size_t(slot)];
    const ControlValues& c = m_values[std::size_t(slot)];
    if (s.has(Kind::Edit) && !s.has(Kind::Button))
        return parseEdit(c.editText);
    if (s.has(Kind::Combo))
        return c.comboIndex >= 0 ? Value(std::uint32_t(c.comboIndex)) : std::nullopt;
    // A check box or bit grid always shows some state; it stands for the
    // register only once it was read (or written and read back).
    if (s.has(Kind::CheckBox))
        return c.known ? Value(std::uint32_t(c.checked ? 1 : 0)) : std::nullopt;
    if (s.has(Kind::Radio))
        return c.radioIndex >= 0 ? Value(std::uint32_t(c.radioIndex)) : std::nullopt;
    if (s.has(Kind::Grid))
        return c.known ? Value(c.gridBits) : std::nullopt;
    return std::nullopt;
}

// Changes the number base and rewrites the edit boxes to match. Refused during a pass, and false
// when the base is already the one asked for. A text that cannot be read as a number stays as it
// is.
bool PanelEngine::setDecimal(bool decimal) {
    if (m_reading || m_writing || decimal == m_decimal)
        return false;
    for (int slot = 0; slot < kSlots; ++slot) {
        const stEditComp& s = m_cfg.comp[std::size_t(slot)];
        ControlValues& c = m_values[std::size_t(slot)];
        if (!s.inUse || !s.has(Kind::Edit) || c.editText.empty())
            continue;
        if (s.calculated()) {
            if (decimal) {
                // What the hexadecimal display showed: no sign.
                const auto v = ReadInteger(c.editText, policy::kScriptHex);
                if (v)
                    c.editText = FormatGrouped(double(*v));
            } else {
                // Takes the whole part of a grouped number, without its commas: "1,234.5" becomes
                // 1234 and is shown as 4D2.
                std::string digits;
                for (char ch : c.editText) {
                    if (ch == '.' || ch == ' ' || digits.size() >= 99)
                        break;
                    if (ch != ',')
                        digits.push_back(ch);
                }
                const auto v = ReadScanfDecimal(digits);
                if (v)
                    c.editText = HexText(unsigned(*v), 1);
            }
        } else if (accessible(slot)) {
            const Value v = parseEdit(c.editText);
            // parseEdit and formatValue both go by m_decimal, so it is switched between them and
            // then set back for the next slot: "1F" is read as hexadecimal and written as 31.
            m_decimal = decimal;
            if (v)
                c.editText = formatValue(slot, *v);
            m_decimal = !decimal;
        }
    }
    m_decimal = decimal;
    m_view->formatChanged();
    return true;
}

// Reads the slots in order and ends at the first failure. The cache and the remembered pages are
// cleared first, so that nothing shown comes from before the pass. Simulation Mode is allowed,
// since ReadDescription then answers from the image.
PassResult PanelEngine::ReadAll() {
    if (m_reading || m_writing || busy())
        return PassResult::Refused;
    Guard g(*this);
    m_reading = true;
    m_view->passStarted();
    clearTaken();
    for (DeviceSlot& d : m_cfg.devices)
        d.currentPage = -1;
    PassResult result = PassResult::Done;
    for (int slot = 0; slot < kSlots; ++slot) {
        // Stop and abort clear m_reading from an event while a slot is being read; it is noticed
        // here, before the next slot starts.
        if (!m_reading || m_aborted) {
            result = PassResult::Stopped;
            break;
        }
        if (!readPassSlot(slot)) {
            result = PassResult::Failed;
            break;
        }
    }
    m_reading = false;
    m_view->passFinished();
    return result;
}

// One slot's step, shared by ReadAll, the bevel's block read and a control's own read. False only
// when a register read failed, after the message was shown. Slots with nothing to read count as
// done, and a calculation that fails does not end the pass.
bool PanelEngine::readPassSlot(int slot) {
    if (accessible(slot)) {
        const Value v = ReadValueCached(slot);
        ShowValue(slot, v);
        if (!v) {
            showFailure(kReadTimeout);
            return false;
        }
    } else if (m_cfg.comp[std::size_t(slot)].inUse && m_cfg.comp[std::size_t(slot)].calculated()) {
        CalculateField(*this, slot);
    }
    return true;
}

// One slot's step of a write pass, shared with the bevel's block write. Skipped slots return true
// so that the pass goes on.
bool PanelEngine::writePassSlot(int slot) {
    if (!accessible(slot))
        return true;
    const Value v = valueFromControls(slot);
    if (!v)
        return true; // nothing to write: no value control, or no number in it
    if (!WriteValue(slot, *v)) {
        showFailure(kWriteTimeout);
        return false;
    }
    return true;
}

// Writes the slots in order, each with the value its controls hold. Refused in Simulation Mode,
// during another pass and while the engine is busy.
PassResult PanelEngine::WriteAll() {
    if (m_link.simulationMode && m_link.simulationMode())
        return PassResult::Refused;
    if (m_reading || m_writing || busy())
        return PassResult::Refused;
    Guard g(*this);
    m_writing = true;
    m_view->passStarted();
    for (DeviceSlot& d : m_cfg.devices)
        d.currentPage = -1;
    PassResult result = PassResult::Done;
    for (int slot = 0; slot < kSlots; ++slot) {
        if (m_aborted) {
            result = PassResult::Stopped;
            break;
        }
        if (!writePassSlot(slot)) {
            result = PassResult::Failed;
            break;
        }
        // Tested after the slot, so a Stop during the last one is still reported as Stopped.
        if (!m_writing) {
            result = PassResult::Stopped;
            break;
        }
    }
    m_writing = false;
    m_view->passFinished();
    return result;
}

// Only clears the flags: the register access in progress runs to its end, and the pass stops
// between two slots. abort also breaks off the wait.
void PanelEngine::Stop() {
    m_reading = false;
    m_writing = false;
}

// Finds a slot by number, "#12", or by its exact label, the lowest slot winning when labels
// repeat. A name of '#' and more text is taken as a number only: out of range or an unused slot
// gives -1, without a search of the labels.
int PanelEngine::findComponent(const std::string& name) const {
    if (name.size() > 1 && name[0] == '#') {
        const auto n =
            ReadInteger(std::string_view(name).substr(1), policy::DecimalDigits(0, kSlots - 1));
        if (n && m_cfg.comp[std::size_t(*n)].inUse)
            return int(*n);
        return -1;
    }
    for (int slot = 0; slot < kSlots; ++slot)
        if (m_cfg.comp[std::size_t(slot)].inUse && componentLabel(slot) == name)
            return slot;
    return -1;
}

// The first caption that is not empty, in the order listed, so a separate label wins over the text
// on a button. Empty when none of these controls has one.
std::string PanelEngine::componentLabel(int slot) const {
    const stEditComp& s = m_cfg.comp[std::size_t(slot)];
    for (Kind k : {Kind::Label, Kind::CheckBox, Kind::Radio, Kind::StaticText, Kind::Button})
        if (s.has(k) && !s.c(k).caption.empty())
            return s.c(k).caption;
    return {};
}

} // namespace zu::panels
