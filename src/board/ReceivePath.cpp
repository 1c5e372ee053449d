#include "board/ReceivePath.h"

#include "board/BoardTexts.h"
#include "board/Numbers.h"
#include "board/Port.h"
#include "board/Prompts.h"
#include "board/TextUtil.h"

#include <algorithm>
#include <optional>

namespace zu {

namespace {

constexpr char kBs = 8;
constexpr char kLf = 10;
constexpr char kCr = 13;

bool endsRun(char c) {
    return c == kBs || c == kLf || c == kCr || c == '>';
}

// A field of a read-back line: exactly two hexadecimal digits at pos, not
// followed by a third. Advances pos past them. A line damaged on the wire
// (a digit lost, a byte flipped into a letter) fails here instead of giving
// a number.
std::optional<int> hexField(std::string_view s, std::size_t& pos) {
    // Up to three digits are read, so that a third one shows.
    constexpr IntegerPolicy kField{.base = 16, .wholeToken = false, .maxDigits = 3, .max = 0xFFF};
    const IntegerRead r = ScanInteger(s.substr(std::min(pos, s.size())), kField);
    if (!r.value || r.length != 2)
        return std::nullopt;
    pos += 2;
    return int(*r.value);
}

bool literal(std::string_view s, std::size_t& pos, char c) {
    if (pos < s.size() && s[pos] == c) {
        ++pos;
        return true;
    }
    return false;
}

struct Guard {
    bool& flag;
    explicit Guard(bool& f) : flag(f) { flag = true; }
    ~Guard() { flag = false; }
};

} // namespace

ReceivePath::ReceivePath(TerminalModel& terminal, ReplyRing& ring, IPrompts& prompts)
    : m_terminal(terminal), m_ring(ring), m_prompts(prompts) {}

void ReceivePath::ComPort1RxChar(IPort& port) {
    if (m_receiving) {
        // Nothing is read: the bytes stay waiting for the next receive event.
        m_prompts.message(texts::kReceiveReentered);
        return;
    }
    Guard guard(m_receiving);
    std::string data;
    char buffer[4096];
    const bool transfer = transferMode.load(std::memory_order_acquire);
    while (true) {
        // In transfer mode only what the ring can take: the rest waits in the
        // port's buffer instead of overwriting unread bytes.
        const int room = transfer ? receiveRingFree() - static_cast<int>(data.size())
                                  : static_cast<int>(sizeof buffer);
        if (room <= 0)
            break;
        const int n = port.read(buffer, std::min(room, static_cast<int>(sizeof buffer)));
        if (n <= 0)
            break;
        data.append(buffer, static_cast<std::size_t>(n));
    }
    if (!data.empty())
        handleReceived(data);
}

int ReceivePath::receiveRingFree() const {
    const int w = m_rxWrite.load(std::memory_order_acquire);
    const int r = m_rxRead.load(std::memory_order_acquire);
    // One slot stays empty so that a full ring is told apart from an empty one.
    return kReceiveRingSize - 1 - (w - r + kReceiveRingSize) % kReceiveRingSize;
}

bool ReceivePath::waitForReceived(std::chrono::microseconds timeout) {
    std::unique_lock lock(m_waitMutex);
    const auto pending = [this] {
        return m_rxRead.load(std::memory_order_acquire) !=
               m_rxWrite.load(std::memory_order_acquire);
    };
    m_waitCv.wait_for(lock, timeout, [&] { return m_wakeRequested || pending(); });
    m_wakeRequested = false;
    return pending();
}

void ReceivePath::wakeReceiveWaiter() {
    {
        std::lock_guard lock(m_waitMutex);
        m_wakeRequested = true;
    }
    m_waitCv.notify_all();
}

bool ReceivePath::RingGetByte(std::uint8_t& byte) {
    const int r = m_rxRead.load(std::memory_order_relaxed);
    if (r == m_rxWrite.load(std::memory_order_acquire))
        return false;
    byte = m_rxRing[r];
    m_rxRead.store((r + 1) % kReceiveRingSize, std::memory_order_release);
    return true;
}

void ReceivePath::handleReceived(std::string_view data) {
    if (transferMode.load(std::memory_order_acquire)) {
        int w = m_rxWrite.load(std::memory_order_relaxed);
        int room = receiveRingFree();
        bool stored = false;
        for (char c : data) {
            if (room-- <= 0)
                break; // only a direct caller can bring more than fits
            m_rxRing[w] = static_cast<std::uint8_t>(c);
            w = (w + 1) % kReceiveRingSize;
            m_rxWrite.store(w, std::memory_order_release);
            stored = true;
        }
        if (stored) {
            // Taking the lock after the store orders it before the waiter's
            // check, so the wake-up cannot fall between check and wait.
            { std::lock_guard lock(m_waitMutex); }
            m_waitCv.notify_all();
        }
        return;
    }
    handleTerminal(data);
}

void ReceivePath::handleTerminal(std::string_view data) {
    std::size_t i = 0;
    while (i < data.size()) {
        const char c = data[i];
        if (c == kBs) {
            m_lastControl = LastControl::None;
            m_terminal.deleteLastChar();
            m_parseFrom = m_terminal.currentLine().size();
            ++i;
        } else if (c == kLf) {
            m_lastReceivedLine = std::string(m_terminal.currentLine());
            lineArrived.store(true, std::memory_order_release);
            // Only what came after the last backspace is read for answers: a
            // line the BS edited is shown as it stands, but no marker or
            // number is taken from text the backspace joined.
            ParseReplyLine(std::string_view(m_lastReceivedLine)
                               .substr(std::min(m_parseFrom, m_lastReceivedLine.size())));
            m_parseFrom = 0;
            if (onLineCompleted)
                onLineCompleted(m_lastReceivedLine);
            if (m_lineMode)
                m_terminal.newLine();
            else
                m_terminal.clearCurrentLine();
            m_lastControl = LastControl::LF;
            ++i;
        } else if (c == kCr) {
            m_lastControl = LastControl::CR;
            ++i;
        } else {
            // A bare CR returns to the line start: what follows overwrites it.
            if (m_lastControl == LastControl::CR) {
                m_terminal.clearCurrentLine();
                m_parseFrom = 0;
            }
            std::size_t j = i + 1;
            if (c != '>') {
                while (j < data.size() && j - i < static_cast<std::size_t>(kMaxRun) &&
                       !endsRun(data[j]))
                    ++j;
            }
            m_terminal.appendText(data.substr(i, j - i));
            m_lastControl = LastControl::None;
            const bool loneGt = c == '>';
            i = j;
            if (loneGt)
                checkPrompt();
        }
    }
}

// Runs right after a '>' was appended, so a prompt is recognised even when
// more text follows on the same line.
void ReceivePath::checkPrompt() {
    const std::string_view line = m_terminal.currentLine();
    const char* kind = nullptr;
    if (line.find("I2C[") != std::string_view::npos)
        kind = "I2C";
    else if (line == "[Parallel]>")
        kind = "Parallel";
    else if (line.find("[SPI]") != std::string_view::npos)
        kind = "SPI";
    else if (line.find("[ISP]") != std::string_view::npos)
        kind = "ISP";
    if (!kind)
        return;
    m_promptKind = kind;
    promptSeen.store(true, std::memory_order_release);
}

// Every number is exactly two hex digits where the line format puts it; a
// line with anything else there (damaged on the wire, or another kind of
// answer) stays terminal text and stores nothing, so that no made-up value
// reaches a register window or a file.
void ReceivePath::ParseReplyLine(std::string_view line) {
    auto fieldAt = [&](std::size_t pos) { return hexField(line, pos); };

    if (auto p = FindAfter(line, "I2C["))
        if (auto d = fieldAt(*p))
            currentDevice.store(*d, std::memory_order_release);
    if (auto p = FindAfter(line, "I2C address : "))
        if (auto d = fieldAt(*p))
            currentDevice.store(*d, std::memory_order_release);

    if (auto p = FindAfter(line, "<R>")) {
        std::size_t pos = *p;
        const auto device = hexField(line, pos);
        if (!device || !literal(line, pos, '['))
            return;
        const auto index = hexField(line, pos);
        if (!index || !literal(line, pos, ']') || !literal(line, pos, '='))
            return;
        if (const auto value = hexField(line, pos))
            m_ring.store(*device, *index, *value);
        return;
    }
    const auto adrs = line.find("Read [Adrs:");
    if (adrs != std::string_view::npos) {
        const auto index = fieldAt(adrs + 15);
        const auto value = fieldAt(adrs + 20);
        if (index && value)
            m_ring.store(currentDevice.load(std::memory_order_acquire), *index, *value);
        return;
    }
    if (auto p = FindAfter(line, "Read ")) {
        std::size_t pos = *p;
        const auto index = hexField(line, pos);
        if (!index || !literal(line, pos, 'h') || !literal(line, pos, ':'))
            return;
        const auto value = hexField(line, pos);
        if (!value || !literal(line, pos, 'h'))
            return;
        m_ring.store(currentDevice.load(std::memory_order_acquire), *index, *value);
    }
}

} // namespace zu
