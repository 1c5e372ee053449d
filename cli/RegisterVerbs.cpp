#include "RegisterVerbs.h"

#include "CliLink.h"

#include "board/ReadBack.h"
#include "board/RegisterCommands.h"
#include "board/TextUtil.h"
#include "regtable/PageField.h"
#include "regtable/RegisterTable.h"

#include <algorithm>
#include <array>
#include <vector>

namespace zu::cli {

namespace {

// The panels' read-and-wait: from the ring position before the command, take
// entries until (device, index) turns up (readback::kPanel).
std::optional<int> awaitReadBack(ReadBack& readBack, int device, int index) {
    const ReadBackResult r = readBack.wait(readback::kPanel, ReadBack::Register(device, index));
    if (!r.entry)
        return std::nullopt;
    return r.entry->value;
}

std::optional<int> readOnce(Link& link, int device, int index) {
    ReadBack readBack(link.ring, link.pump);
    I2CReadByte(link.engine, device, index);
    return awaitReadBack(readBack, device, index);
}

// A value counts once two read-backs agree (agree::kRegister). first: a
// read-back already at hand.
AgreedRead confirmedValue(Link& link, int device, int index, std::optional<int> first) {
    return ReadAgreed(
        agree::kRegister, [&] { return readOnce(link, device, index); },
        [&] { return link.portLost(); }, first);
}

// Why no value came, with the port and what happened on the wire: the
// command that got no answer, or read-backs that never agreed.
std::string failureText(Link& link, const std::string& unanswered, bool answered, int device,
                        int index) {
    if (link.portLost())
        return link.portLostText();
    const std::string& port = link.project.link.Port;
    std::string text = std::string(kCommunicationError2) + ": ";
    if (answered)
        return text + "the read-backs of " + HexText(unsigned(device)) + " " +
               HexText(unsigned(index)) + " on " + port + " did not agree";
    return text + NoAnswerText(unanswered, port);
}

// Reports the page being read on the progress line.
class DumpProgress : public IRegisterTableView {
  public:
    DumpProgress(RegisterTable*& table, Link& link) : m_table(table), m_link(link) {}
    void pageChanged() override {
        if (m_table)
            m_link.prompts.progress(m_link.pump.nowMs(),
                                    "Reading page " + std::to_string(m_table->displayedPage()));
    }

  private:
    RegisterTable*& m_table;
    Link& m_link;
};

// A dump holds hundreds of values, so the chance that one of them is damaged
// the same way twice on a noisy line is no longer small: a dumped value
// counts once three read-backs agree (agree::kDump).
constexpr int kDumpAgreeing = agree::kDump.agreeing;
constexpr int kDumpPasses = 3; // Read Alls before the one-by-one reads

// What the read-backs of the dump said, register by register (indexed like
// RegisterValues), until three of them agree.
class DumpEvidence {
  public:
    explicit DumpEvidence(const RegisterValues& shape)
        : m_seen(shape.current.size()), m_value(shape.current.size(), 0),
          m_settled(shape.current.size(), 0) {}

    void add(std::size_t k, int value) {
        if (m_settled[k])
            return;
        auto& seen = m_seen[k];
        seen.push_back(value);
        if (std::count(seen.begin(), seen.end(), value) >= kDumpAgreeing) {
            m_settled[k] = 1;
            m_value[k] = value;
        }
    }
    bool settled(std::size_t k) const { return m_settled[k] != 0; }
    int value(std::size_t k) const { return m_value[k]; }

  private:
    std::vector<std::vector<int>> m_seen;
    std::vector<int> m_value;
    std::vector<std::uint8_t> m_settled;
};

// One Read All of the table. A register counts as read in it only when
// exactly one read-back landed there: a second one is a damaged line of
// another register (or a mistaken chip page), and either could be the
// wrong one. Returns how many registers were read.
int readPass(RegisterTable& table, DumpEvidence& evidence) {
    table.readAll();
    const RegisterValues& v = table.values();
    int read = 0;
    for (int page = 0; page < v.pages; ++page)
        for (int i = 0; i < kRegistersPerPage; ++i)
            if (v.isValid(page, i) && table.answerCount(page, i) == 1) {
                const std::size_t k = std::size_t(RegisterValues::at(page, i));
                evidence.add(k, v.current[k]);
                ++read;
            }
    return read;
}

// The registers the passes left unsettled, read again in short range reads
// of just those registers (a gap of a few settled ones is read along rather
// than split the read), round after round until three read-backs of each
// (those of the passes included) agree, at most kSettleRounds rounds. As in
// the passes, a register that got two read-backs in one read takes neither.
// The settling stops once the board has not answered kSilentReads reads in a
// row or the port is lost; what is left stays missing.
class DumpSettler {
  public:
    DumpSettler(Link& link, const RegisterValues& read, DumpEvidence& evidence)
        : m_link(link), m_read(read), m_evidence(evidence) {}

    void settle(int pageAfter) {
        int selected = -1;
        for (int page = 0; page < m_read.pages && !gaveUp(); ++page) {
            for (int round = 0; round < kSettleRounds && !gaveUp(); ++round) {
                const auto runs = unsettledRuns(page);
                if (runs.empty())
                    break;
                if (selected != page && !selectPage(page))
                    return; // the reads would land on an unknown page
                selected = page;
                for (const auto& [first, last] : runs) {
                    if (gaveUp())
                        break;
                    readRun(page, first, last);
                }
            }
        }
        // The chip goes back to the page Read All left it on.
        if (selected >= 0 && selected != pageAfter && !gaveUp())
            selectPage(pageAfter);
    }

  private:
    static constexpr int kSilentReads = 10;
    static constexpr int kSettleRounds = 8;
    static constexpr int kGapReadAlong = 8;

    bool gaveUp() const { return m_silent >= kSilentReads || m_link.portLost(); }
    int device() const { return m_link.project.link.I2CAddress & 0xFF; }

    // Runs of unsettled valid registers of page, as (first, last).
    std::vector<std::pair<int, int>> unsettledRuns(int page) const {
        std::vector<std::pair<int, int>> runs;
        for (int i = 0; i < kRegistersPerPage; ++i) {
            const std::size_t k = std::size_t(RegisterValues::at(page, i));
            if (!m_read.valid[k] || m_evidence.settled(k))
                continue;
            if (!runs.empty() && i - runs.back().second <= kGapReadAlong)
                runs.back().second = i;
            else
                runs.emplace_back(i, i);
        }
        return runs;
    }

    // Reads first..last of page (on the chip already) once.
    void readRun(int page, int first, int last) {
        ReadBack readBack(m_link.ring, m_link.pump);
        if (first == last)
            I2CReadByte(m_link.engine, device(), first);
        else
            I2CReadRange(m_link.engine, device(), first, last);
        // The read-backs come before the prompt; the last one may still be
        // on its way when the prompt was lost.
        std::array<int, kRegistersPerPage> count{}, value{};
        bool any = false;
        readBack.wait(readback::kPanel, ReadBack::Register(device(), last),
                      [&](int, const ReplyEntry& e) {
                          if (e.device != device() || e.index < first || e.index > last)
                              return;
                          any = true;
                          ++count[std::size_t(e.index)];
                          value[std::size_t(e.index)] = e.value;
                      });
        m_silent = any ? 0 : m_silent + 1;
        for (int i = first; i <= last; ++i)
            if (count[std::size_t(i)] == 1)
                m_evidence.add(std::size_t(RegisterValues::at(page, i)), value[std::size_t(i)]);
    }

    std::optional<int> readOne(int index) {
        const auto v = readOnce(m_link, device(), index);
        m_silent = v ? 0 : m_silent + 1;
        return v;
    }

    // The page register's value, once three reads agree.
    std::optional<int> pageRegister() {
        const int reg = m_link.project.link.PageIndex & 0xFF;
        return ReadAgreed(
                   agree::kDump, [&] { return readOne(reg); }, [&] { return gaveUp(); })
            .value;
    }

    // Puts the chip on page: the page register's value is settled first (its
    // other bits are kept), then written, and the page counts as selected
    // once the register reads back what was written.
    bool selectPage(int page) {
        const auto& s = m_link.project.link;
        if (s.IncludePage == 0)
            return true;
        const auto old = pageRegister();
        if (!old)
            return false;
        const int want = PageBits{s.PageIndexS, s.PageIndexE}.selectValue(page, *old) & 0xFF;
        if (*old == want)
            return true;
        I2CWriteByte(m_link.engine, device(), s.PageIndex & 0xFF, want);
        const auto now = pageRegister();
        return now && *now == want;
    }

    Link& m_link;
    const RegisterValues& m_read;
    DumpEvidence& m_evidence;
    int m_silent = 0;
};

} // namespace

RegisterReply ReadRegister(Link& link, int device, int index) {
    RegisterReply r;
    const AgreedRead read = confirmedValue(link, device, index, std::nullopt);
    r.value = read.value;
    if (!r.value) {
        // No read-back at all, or read-backs that never agreed.
        r.portLost = link.portLost();
        r.error = failureText(link, ReadCommandLine(device, index), read.answered, device, index);
    }
    return r;
}

RegisterReply WriteRegister(Link& link, int device, int index, int value) {
    RegisterReply r;
    ReadBack readBack(link.ring, link.pump);
    // A send that is not confirmed shows up as a missing read-back, as in
    // the panels.
    I2CWriteByte(link.engine, device, index, value);
    const auto first = awaitReadBack(readBack, device, index);
    AgreedRead read;
    if (first || link.portLost())
        read = confirmedValue(link, device, index, first);
    r.value = read.value;
    if (!r.value) {
        r.portLost = link.portLost();
        r.error = first ? failureText(link, ReadCommandLine(device, index), read.answered, device,
                                      index)
                        : failureText(link, WriteCommandLine(device, index, value), false, device,
                                      index);
    }
    return r;
}

std::string DumpOutcome::failureText() const {
    if (portLost)
        return lostText + " during dump";
    std::string text = std::to_string(missing) + " of " + std::to_string(total) +
                       " registers did not answer or gave different values (the first: page " +
                       std::to_string(firstMissing / kRegistersPerPage) + " register " +
                       HexText(unsigned(firstMissing % kRegistersPerPage)) + ")";
    // The table's message may carry its detail on a second line.
    if (!detail.empty())
        text += "; " + detail;
    return text;
}

DumpOutcome DumpRegisters(Link& link) {
    link.rx.setLineMode(link.project.link.DisplayDebugString != 0);
    RegisterTable* tablePtr = nullptr;
    DumpProgress view(tablePtr, link);
    RegisterTable table(link.engine, link.rx, link.pump, link.prompts, link.project, link.state);
    tablePtr = &table;
    table.setView(&view);
    link.prompts.holding = true;
    link.prompts.held.clear();

    // Three Read Alls, then the registers still unsettled one at a time; a
    // register without three agreeing read-backs counts as missing.
    DumpEvidence evidence(table.values());
    // A pass that placed no value may still have been answered (a page
    // selection whose read-backs did not agree stops it early): the board
    // counts as silent only when no read-back at all came in the pass. A pass
    // brings far fewer than the ring's 1000 entries, so the position moves.
    bool answering = true;
    for (int n = 0; n < kDumpPasses && answering && !link.portLost(); ++n) {
        const int ringBefore = link.ring.writePos();
        answering = readPass(table, evidence) > 0 || link.ring.writePos() != ringBefore;
    }
    if (answering && !link.portLost())
        DumpSettler(link, table.values(), evidence).settle(table.displayedPage());
    link.prompts.clearProgress();
    table.setView(nullptr);

    DumpOutcome out;
    out.values = table.values();
    for (std::size_t i = 0; i < out.values.valid.size(); ++i) {
        if (!out.values.valid[i])
            continue;
        ++out.total;
        if (evidence.settled(i)) {
            out.values.current[i] = evidence.value(i);
            out.values.read[i] = 1;
        } else {
            ++out.missing;
            if (out.firstMissing < 0)
                out.firstMissing = int(i);
        }
    }
    out.portLost = link.portLost();
    if (out.portLost)
        out.lostText = link.portLostText();
    if (!link.prompts.held.empty())
        out.detail = OneLine(link.prompts.held.front(), "; ");
    out.ok = !out.portLost && out.missing == 0;
    return out;
}

} // namespace zu::cli
