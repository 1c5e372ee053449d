/*
 * Simulates the board's end of a serial line: characters go in, and echo, replies and prompts come
 * out. Each character passes the pacing check and the baud rate check, then goes to a busy flash
 * transfer, to the boot part or to the line editor, in that order. A carriage return hands the
 * line to execute, which offers it to the flash modes and the boot part before reading it as a
 * register command on one of the simulated devices. poll sets the clock that pacing, drift and
 * transfers work from, so it has to run as time passes, not only when characters arrive.
 */
#include "sim/BoardMonitor.h"
#include "sim/LineFields.h"

#include <cstdio>

namespace zu::sim {

namespace {

constexpr char kBs = 8;
constexpr char kTab = 9;
constexpr char kLf = 10;
constexpr char kCr = 13;
constexpr char kEsc = 27;
constexpr char kDel = 127;

// Keeps the low byte only and prints two lower-case digits: 10 gives "0a".
std::string Hex2(unsigned v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02x", v & 0xFFu);
    return buf;
}

// A hexadecimal number of any length whose value fits a byte.
std::optional<std::uint8_t> ParseByte(const std::string& s) {
    if (s.empty())
        return std::nullopt;
    unsigned v = 0;
    for (char c : s) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return std::nullopt;
        v = v * 16 + static_cast<unsigned>(d);
        // Tested after each digit, so v is at most 0xFF before the next multiplication and long
        // input cannot overflow. "000ff" gives 255, while "100" goes 1, 16, 256 and is refused.
        if (v > 0xFF)
            return std::nullopt;
    }
    return static_cast<std::uint8_t>(v);
}

// Parses fields 1..n of a command as bytes; nullopt unless exactly n are given.
std::optional<std::vector<std::uint8_t>> ParseArgs(const std::vector<std::string>& fields,
                                                   std::size_t n) {
    // Field 0 is the command itself, so n arguments need n + 1 fields; both missing and extra ones
    // are refused.
    if (fields.size() != n + 1)
        return std::nullopt;
    std::vector<std::uint8_t> out;
    for (std::size_t i = 1; i <= n; ++i) {
        auto v = ParseByte(fields[i]);
        if (!v)
            return std::nullopt;
        out.push_back(*v);
    }
    return out;
}

std::string Line(const std::string& text) {
    return text + "\r\n";
}

} // namespace

// The order matters: the constructor makes the first device the current one, so the first prompt
// shows 88, and attaches the gamma model to it if one is configured.
MonitorConfig DefaultMonitorConfig() {
    MonitorConfig c;
    DeviceConfig chip;
    chip.address = 0x88;
    chip.pages = 2;
    DeviceConfig companion;
    companion.address = 0x8A;
    companion.pages = 1;
    c.devices = {chip, companion};
    return c;
}

std::optional<std::uint8_t> BitSpecMask(std::uint8_t bitSpec) {
    // The high nibble is the top bit and the low nibble the bottom bit. 0x52 means bits 5 to 2:
    // 0x3F without 0x03 gives 0x3C. 0x25 is refused for its order, and 0x80 because a byte has no
    // bit 8.
    const int high = bitSpec >> 4;
    const int low = bitSpec & 0x0F;
    if (high > 7 || low > high)
        return std::nullopt;
    return static_cast<std::uint8_t>(((1u << (high + 1)) - 1u) & ~((1u << low) - 1u));
}

int BoardMonitor::Device::page() const {
    if (!hasPageReg())
        return 0;
    // The constructor guarantees at least one page and a bit range within 0 to 7, so the width is
    // 1 to 8 and the modulo below is defined. With bits 1 to 0 and three pages, a field of 3
    // selects page 0.
    const unsigned width = static_cast<unsigned>(cfg.pageBitHigh - cfg.pageBitLow + 1);
    const unsigned field = (pageValue >> cfg.pageBitLow) & ((1u << width) - 1u);
    // A field value past the last page aliases, as with partial address decoding.
    return static_cast<int>(field % static_cast<unsigned>(cfg.pages));
}

std::uint8_t BoardMonitor::Device::commandRead(int pg, std::uint8_t index) const {
    // Register kinds are keyed by page and index in one number: page 1, index 0x10 is 272. They
    // apply to line commands only; read and write go past them.
    const auto k = cfg.kinds.find(pg * 256 + index);
    if (k != cfg.kinds.end() && k->second.kind == RegisterKind::WriteOnly)
        return 0;
    return read(pg, index);
}

void BoardMonitor::Device::commandWrite(int pg, std::uint8_t index, std::uint8_t value) {
    const auto k = cfg.kinds.find(pg * 256 + index);
    if (k == cfg.kinds.end()) {
        write(pg, index, value);
        return;
    }
    const std::uint8_t mask = k->second.mask;
    const std::uint8_t old = read(pg, index);
    // Masked changes only the mask's bits: old 0xA5, mask 0x0F and value 0x3C store 0xAC.
    // SelfClear drops them: mask 0x01 and value 0x81 store 0x80. Other kinds, WriteOnly among
    // them, store the value as given.
    switch (k->second.kind) {
    case RegisterKind::ReadOnly:
        return;
    case RegisterKind::Masked:
        value = static_cast<std::uint8_t>((old & ~mask) | (value & mask));
        break;
    case RegisterKind::SelfClear:
        value = static_cast<std::uint8_t>(value & ~mask);
        break;
    default:
        break;
    }
    write(pg, index, value);
}

std::uint8_t BoardMonitor::Device::read(int pg, std::uint8_t index) const {
    // The page register and the two ports are looked up before the paged registers and ignore pg,
    // so they answer alike on every page. write must keep the same order, or a value would be
    // stored where read does not look.
    if (hasPageReg() && index == cfg.pageReg)
        return pageValue;
    if (hasPorts() && index == cfg.indexPort)
        return indexValue;
    if (hasPorts() && index == cfg.dataPort)
        return indirect[indexValue];
    return regs[static_cast<std::size_t>(pg) * 256 + index];
}

void BoardMonitor::Device::write(int pg, std::uint8_t index, std::uint8_t value) {
    if (hasPageReg() && index == cfg.pageReg)
        pageValue = value;
    else if (hasPorts() && index == cfg.indexPort)
        indexValue = value;
    else if (hasPorts() && index == cfg.dataPort)
        indirect[indexValue] = value;
    else
        regs[static_cast<std::size_t>(pg) * 256 + index] = value;
}

BoardMonitor::BoardMonitor(MonitorConfig config)
    : m_escGapMs(config.boot.escGapMs), m_lineGapMs(config.boot.lineGapMs), m_boot(config.boot),
      m_flash(config.flash) {
    // Each configuration is copied because the lines below correct it; Device::page and the
    // register array rely on the corrected values.
    for (DeviceConfig dc : config.devices) {
        if (dc.pages < 1)
            dc.pages = 1;
        // The page field has at most 8 bits, so it can select no more than 256 pages.
        if (dc.pages > 256)
            dc.pages = 256;
        // A range that is reversed or outside the byte falls back to bit 0 alone, which can select
        // only pages 0 and 1.
        if (dc.pageBitHigh < dc.pageBitLow || dc.pageBitHigh > 7 || dc.pageBitLow < 0)
            dc.pageBitHigh = dc.pageBitLow = 0;
        Device d;
        d.cfg = dc;
        d.regs.resize(static_cast<std::size_t>(dc.pages) * 256);
        for (int p = 0; p < dc.pages; ++p)
            for (int i = 0; i < 256; ++i)
                d.regs[static_cast<std::size_t>(p) * 256 + static_cast<std::size_t>(i)] =
                    InitialRegister(dc.address, p, static_cast<std::uint8_t>(i));
        for (int i = 0; i < 256; ++i)
            d.indirect[static_cast<std::size_t>(i)] =
                InitialIndirect(dc.address, static_cast<std::uint8_t>(i));
        m_devices.push_back(std::move(d));
    }
    if (!m_devices.empty())
        m_current = m_devices.front().cfg.address;
    // A period of zero or less is dropped, as advanceDrift divides by it. The -1 marks a drift
    // whose clock has not started.
    for (const DriftConfig& dc : config.drifts)
        if (dc.periodMs > 0)
            m_drifts.push_back({dc, -1});
    if (config.gamma && !m_devices.empty()) {
        m_gamma.emplace(*config.gamma);
        m_gammaDevice = m_devices.front().cfg.address;
    }
}

// On the gamma device the gamma model is asked first, and an empty answer falls through to the
// ordinary register on the current page. advance is passed on to the model: "(" and "&" set it,
// while "b" clears it for its own look at the old value.
std::uint8_t BoardMonitor::readReg(Device& d, std::uint8_t index, bool advance) {
    if (m_gamma && d.cfg.address == m_gammaDevice)
        if (auto v = m_gamma->read(index, advance))
            return *v;
    return d.commandRead(d.page(), index);
}

void BoardMonitor::writeReg(Device& d, std::uint8_t index, std::uint8_t value) {
    if (m_gamma && d.cfg.address == m_gammaDevice && m_gamma->write(index, value))
        return;
    d.commandWrite(d.page(), index, value);
}

BoardMonitor::Device* BoardMonitor::device(std::uint8_t address) {
    // Where two devices share an address, the first one configured answers.
    for (Device& d : m_devices)
        if (d.cfg.address == address)
            return &d;
    return nullptr;
}

const BoardMonitor::Device* BoardMonitor::device(std::uint8_t address) const {
    return const_cast<BoardMonitor*>(this)->device(address);
}

std::string BoardMonitor::prompt() const {
    if (spiMode())
        return kSpiPrompt;
    if (m_ispActive)
        return kIspPrompt;
    return "I2C[" + Hex2(m_current) + "]>";
}

// Whichever is busy, whatever the rate now: a transfer that the rate left
// mid-way goes on hearing the line (as noise).
FlashLines* BoardMonitor::busyFlash() {
    // The casts give both members one pointer type for the list. The SPI side is asked first.
    for (FlashLines* f : {static_cast<FlashLines*>(&m_spi), static_cast<FlashLines*>(&m_isp)})
        if (f->receiving() || f->holding())
            return f;
    return nullptr;
}

bool BoardMonitor::transferring() const {
    return m_boot.active() || m_spi.receiving() || m_isp.receiving();
}

// The lines of the dongle's modes and of the ISP monitor; none for the
// register monitor's own.
std::optional<std::string> BoardMonitor::flashLine(const std::string& line) {
    // The mode decides before the text does: in the dongle's SPI mode or the ISP monitor, a line
    // does not reach the register commands.
    if (spiMode())
        return m_spi.line(line, m_now);
    if (m_ispActive) {
        if (line == "Reboot SPI") {
            m_ispActive = false;
            return "\r\n" + std::string(kSpiBootBanner) + "\r\n";
        }
        return m_isp.line(line, m_now);
    }
    if (line == "Reboot ISP") {
        // Set before returning, so the prompt that stepAtRate appends is already the ISP one.
        m_ispActive = true;
        return "\r\n" + std::string(kIspBanner) + "\r\n";
    }
    // In I2C mode the dongle takes its port lines itself.
    if (m_baud == kI2cModeBaud && (line == "p" || line.rfind("p ", 0) == 0))
        return std::string();
    // Tells execute to try the boot and register commands. The empty string above differs: the
    // line was taken and has nothing to say.
    return std::nullopt;
}

std::string BoardMonitor::readBack(const Device& d, std::uint8_t index, bool advance) {
    const std::uint8_t v = readReg(const_cast<Device&>(d), index, advance);
    // Device 0x88, index 0x10 and value 0x3F give "<R>88[10]=3f".
    return Line("<R>" + Hex2(d.cfg.address) + "[" + Hex2(index) + "]=" + Hex2(v));
}

std::string BoardMonitor::noAck(std::uint8_t address) {
    return Line(std::string(kNoAckPrefix) + Hex2(address));
}

std::string BoardMonitor::paceCheck(char c) {
    // An empty result means the character is accepted. Pacing applies only to the register
    // monitor's own line, not to transfers or the flash modes.
    if ((m_escGapMs <= 0 && m_lineGapMs <= 0) || transferring() || spiMode() || m_ispActive)
        return {};
    std::string why;
    // With a gap of 50 ms, an ESC at 1000 and a byte at 1020, the byte is lost, "20 ms after an
    // ESC".
    if (m_escGapMs > 0 && m_lastEsc >= 0 && m_now - m_lastEsc < m_escGapMs)
        why = std::to_string(m_now - m_lastEsc) + " ms after an ESC";
    else if (m_lineGapMs > 0 && m_lastStarChar >= 0 && m_now - m_lastStarChar < m_lineGapMs)
        why = std::to_string(m_now - m_lastStarChar) + " ms after the character before it";
    if (!why.empty()) {
        // Returns before the times below are updated, so a lost byte does not restart the gap: it
        // still runs from the last accepted character.
        ++m_tooSoon;
        return "lost: byte " + Hex2(static_cast<unsigned char>(c)) + ", " + why;
    }
    if (c == kEsc)
        m_lastEsc = m_now;
    // A '*' at the start of a line begins the timing, each accepted character after it moves the
    // time on, and a carriage return or ESC ends it with -1.
    if (c == '*' && m_line.empty())
        m_lastStarChar = m_now;
    else if (m_lastStarChar >= 0)
        m_lastStarChar = c == kCr || c == kEsc ? -1 : m_now;
    return {};
}

BoardMonitor::Step BoardMonitor::step(char c) {
    Step s;
    if (std::string lost = paceCheck(c); !lost.empty()) {
        s.note = std::move(lost);
        return s;
    }
    // Noted before the character is handled, since that character may itself start a transfer. The
    // rate at that moment is kept below as the one the transfer's later characters must arrive at.
    const bool wasTransferring = transferring();
    if (wasTransferring && m_baud != m_transferBaud && !m_sentBeforeRateChange) {
        // Sampled at the wrong rate: another byte than was sent, and never
        // the one sent.
        c = static_cast<char>(~c);
        ++m_garbled;
    }
    s = stepAtRate(c);
    if (!wasTransferring && transferring())
        m_transferBaud = m_baud;
    return s;
}

BoardMonitor::Step BoardMonitor::stepAtRate(char c) {
    Step s;
    if (FlashLines* f = busyFlash()) {
        // An image on its way to the flash, or the flash still busy with an
        // erase the monitor waits for (which hears nothing meanwhile).
        bool done = false;
        // While the flash is only holding, the character is dropped without echo or reply.
        if (f->receiving())
            s.reply = f->step(c, m_now, done);
        if (done)
            s.reply += prompt();
        return s;
    }
    if (m_boot.active()) {
        bool done = false;
        s.reply = m_boot.step(c, m_now, done);
        if (done)
            s.reply += prompt();
        return s;
    }
    switch (c) {
    case kCr: {
        s.echo = "\r\n"; // even with echo off, so that output starts on a new line
        s.executed = true;
        s.line = std::move(m_line);
        // A moved-from string has unspecified contents, so it is cleared before the next line is
        // collected.
        m_line.clear();
        ++m_lines;
        s.reply = execute(s.line);
        // A command that started a transfer gets no prompt yet; it follows when step or poll
        // reports the transfer done.
        if (!m_boot.active() && !busyFlash())
            s.reply += prompt(); // after execute: "c" changes the device it shows
        return s;
    }
    // Ignored, so that a line ending in CR LF runs once.
    case kLf:
        return s;
    case kEsc:
        m_line.clear();
        s.reply = "\r\n" + prompt();
        return s;
    case kBs:
    case kDel:
        // On an empty line nothing is echoed, or the terminal would rub out the prompt.
        if (!m_line.empty()) {
            m_line.pop_back();
            if (m_echo)
                s.echo = "\b \b";
        }
        return s;
    default:
        break;
    }
    const auto u = static_cast<unsigned char>(c);
    // Control characters other than tab, bytes from 0x7F up and whatever exceeds the length limit
    // are dropped without echo. An overlong line keeps its beginning and still runs at the
    // carriage return.
    if ((u < 0x20 && c != kTab) || u >= 0x7F || m_line.size() >= kMaxLineLength)
        return s;
    m_line += c;
    if (m_echo)
        s.echo = std::string(1, c);
    return s;
}

void BoardMonitor::advanceDrift() {
    for (Drift& d : m_drifts) {
        // The first call, or a clock that went back, only sets the starting point and changes no
        // register.
        if (d.since < 0 || m_now < d.since) {
            d.since = m_now;
            continue;
        }
        const std::int64_t steps = (m_now - d.since) / d.cfg.periodMs;
        if (steps == 0)
            continue;
        // Moves on by whole periods and keeps the rest: with a period of 100, a start of 1000 and
        // a time of 1250, two steps are applied and 50 ms count towards the next.
        d.since += steps * d.cfg.periodMs;
        Device* dev = device(d.cfg.device);
        if (!dev)
            continue;
        // Wraps at 0xFF either way: only the low byte of the sum counts.
        const std::int64_t sum = dev->read(0, d.cfg.index) + steps * d.cfg.step;
        // The remainder of a negative sum is negative in C++, so 256 is added before the second
        // modulo: -2 becomes 254.
        dev->write(0, d.cfg.index, static_cast<std::uint8_t>(((sum % 256) + 256) % 256));
    }
}

std::string BoardMonitor::poll(std::int64_t nowMs) {
    m_now = nowMs;
    bool done = false;
    std::string out = m_boot.poll(nowMs, done);
    if (done)
        out += prompt();
    if (FlashLines* f = busyFlash()) {
        out += f->poll(nowMs, done);
        if (done)
            out += prompt();
    }
    return out;
}

std::string BoardMonitor::feed(std::string_view in) {
    std::string out;
    for (char c : in) {
        // Echo goes out before the reply, as on a terminal. The note about a lost byte is not part
        // of the output; only callers of step see it.
        Step s = step(c);
        out += s.echo;
        out += s.reply;
    }
    return out;
}

std::string BoardMonitor::execute(const std::string& line) {
    // Like the scripts it runs, the monitor takes ';' as the start of a
    // comment: a script sent with its comments works as one without.
    advanceDrift();
    if (auto flash = flashLine(line))
        return *flash;
    if (auto boot = m_boot.command(line, m_now))
        return *boot;
    // Only register commands have the comment cut off; the flash and boot parts were given the
    // whole line. A line holding just a comment does nothing and gets a fresh prompt.
    const std::vector<std::string> f = SplitBlanks(line.substr(0, line.find(';')));
    if (f.empty())
        return {};
    const std::string& cmd = f[0];

    // Handled ahead of the others because its argument is a word, which ParseArgs would refuse.
    if (cmd == "echo") {
        if (f.size() == 2 && (f[1] == "on" || f[1] == "off")) {
            m_echo = f[1] == "on";
            return {};
        }
        return Line(kSyntaxError);
    }

    // Commands and the number of byte arguments each takes.
    std::size_t n;
    if (cmd == "(" || cmd == "w")
        n = 2;
    else if (cmd == "&" || cmd == ")")
        n = 3;
    else if (cmd == "b")
        n = 4;
    else if (cmd == "!")
        n = 5;
    else if (cmd == "@")
        n = 6;
    else if (cmd == "c")
        n = 1;
    else
        return Line(kUnknownCommand);

    auto args = ParseArgs(f, n);
    if (!args)
        return Line(kSyntaxError);
    // "w" addresses the current device and carries no device field.
    if (cmd == "w")
        args->insert(args->begin(), m_current);
    // From here a[0] is the device for every command: with 88 current, "w 10 3f" has become the
    // arguments of ") 88 10 3f".
    const std::vector<std::uint8_t>& a = *args;
    const std::uint8_t address = a[0];
    Device* d = device(address);
    if (!d)
        return noAck(address);

    if (cmd == "c") {
        // Reached only for a device that exists; an unknown address was answered above and leaves
        // the current device unchanged.
        m_current = address;
        return Line(kAddressPrefix + Hex2(address));
    }
    if (cmd == "(")
        return readBack(*d, a[1], true);
    if (cmd == "&") {
        if (a[1] > a[2])
            return Line(kSyntaxError);
        std::string out;
        // The counter is an int because a byte would wrap from 0xFF to 0 and a range ending there
        // would not finish.
        for (int i = a[1]; i <= a[2]; ++i)
            out += readBack(*d, static_cast<std::uint8_t>(i), true);
        return out;
    }
    if (cmd == ")" || cmd == "w") {
        writeReg(*d, a[1], a[2]);
        // Answers with what the register now reads, not with the value sent, so the effect of a
        // read-only or masked register shows.
        return readBack(*d, a[1]);
    }
    if (cmd == "b") {
        const auto mask = BitSpecMask(a[2]);
        if (!mask)
            return Line(kSyntaxError);
        const std::uint8_t old = readReg(*d, a[1], false);
        // The value must already stand in its bit positions, as it is not shifted: old 0xF0, bit
        // spec 0x30 and value 0x05 write 0xF5.
        writeReg(*d, a[1], static_cast<std::uint8_t>((old & ~*mask) | (a[3] & *mask)));
        return readBack(*d, a[1]);
    }

    // "!" dd ip dp ii vv and "@" dd ip dp ii bs vv: select the indirect
    // register through the index port, then write it through the data port.
    const std::uint8_t ip = a[1];
    const std::uint8_t dp = a[2];
    const std::uint8_t ii = a[3];
    std::uint8_t mask = 0xFF;
    if (cmd == "@") {
        const auto m = BitSpecMask(a[4]);
        if (!m)
            return Line(kSyntaxError);
        mask = *m;
    }
    const std::uint8_t v = cmd == "@" ? a[5] : a[4];
    const bool ported = d->hasPorts() && d->cfg.indexPort == ip && d->cfg.dataPort == dp;
    // The page is fetched before the index port is written, so both writes use the same page even
    // if that write changes the page register.
    const int pg = d->page();
    d->write(pg, ip, ii);
    // "!" keeps the full mask and replaces the whole byte; "@" merges the bits its spec selects
    // with the old contents.
    const std::uint8_t nv = static_cast<std::uint8_t>((d->indirect[ii] & ~mask) | (v & mask));
    d->indirect[ii] = nv;
    // Ports the device was not configured with keep the last data like a latch.
    if (!ported)
        d->write(pg, dp, nv);
    return readBack(*d, ip) + readBack(*d, dp);
}

bool BoardMonitor::hasDevice(std::uint8_t address) const {
    return device(address) != nullptr;
}

int BoardMonitor::currentPage(std::uint8_t address) const {
    const Device* d = device(address);
    return d ? d->page() : -1;
}

std::optional<std::uint8_t> BoardMonitor::reg(std::uint8_t address, int page,
                                              std::uint8_t index) const {
    const Device* d = device(address);
    // Pages are checked here because read indexes the register array without a check of its own.
    if (!d || page < 0 || page >= d->cfg.pages)
        return std::nullopt;
    return d->read(page, index);
}

bool BoardMonitor::setReg(std::uint8_t address, int page, std::uint8_t index, std::uint8_t value) {
    Device* d = device(address);
    if (!d || page < 0 || page >= d->cfg.pages)
        return false;
    // Goes past the register kinds and the gamma model, so even a read-only register can be set;
    // reg likewise shows what a write-only one holds.
    d->write(page, index, value);
    return true;
}

std::optional<std::uint8_t> BoardMonitor::indirectReg(std::uint8_t address,
                                                      std::uint8_t index) const {
    const Device* d = device(address);
    if (!d)
        return std::nullopt;
    return d->indirect[index];
}

} // namespace zu::sim
