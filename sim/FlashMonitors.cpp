/*
 * Answers the text lines of SPI mode and the ISP monitor by calls on one SpiFlash. Both line()
 * methods offer the text to common() first and look at their own commands only when it returns
 * none. Once the receive line has set m_receiving, step() and poll() feed the receiver until it is
 * no longer active; finish() then programs the image and compares it with the flash. The done flag
 * tells the caller that the prompt is due.
 */
#include "sim/FlashMonitors.h"
#include "sim/LineFields.h"

#include <cstdio>
#include <vector>

namespace zu::sim {

namespace {

// Eight digits at most keep v within 32 bits, so the sum cannot wrap before the check against max.
// A sign or an "0x" prefix fails as a non-digit; "1F" gives 1 * 16 + 15 = 31.
std::optional<std::uint32_t> Hex(const std::string& s, std::uint32_t max) {
    if (s.empty() || s.size() > 8)
        return std::nullopt;
    std::uint32_t v = 0;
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
        v = v * 16 + static_cast<std::uint32_t>(d);
    }
    if (v > max)
        return std::nullopt;
    return v;
}

// Fields from first on as bytes; none when one is not a byte.
std::optional<std::vector<std::uint8_t>> Bytes(const std::vector<std::string>& f,
                                               std::size_t first) {
    // With no fields from first on, the result is an empty vector, not none, so a bare "a" line
    // passes.
    std::vector<std::uint8_t> out;
    for (std::size_t i = first; i < f.size(); ++i) {
        const auto v = Hex(f[i], 0xFF);
        if (!v)
            return std::nullopt;
        out.push_back(static_cast<std::uint8_t>(*v));
    }
    return out;
}

std::string Upper2(std::uint8_t v) {
    char buf[4];
    std::snprintf(buf, sizeof buf, "%02X", v);
    return buf;
}

std::string Joined(const std::vector<std::uint8_t>& bytes) {
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        out += (i ? " " : "") + Upper2(bytes[i]);
    return out;
}

std::string Line(const std::string& text) {
    return text + "\r\n";
}

constexpr const char* kSyntax = "Syntax error";
constexpr const char* kUnknown = "Unknown command";

} // namespace

std::optional<std::string>
FlashLines::common(const std::string& line, const std::string& receiveCommand, std::int64_t nowMs) {
    const auto f = SplitBlanks(line);
    if (f.empty())
        return std::nullopt;
    if (f[0] == "addr") {
        // The limit is the last byte of the flash. A bad line leaves the earlier address in force.
        const auto a = f.size() == 2 ? Hex(f[1], kFlashSize - 1) : std::nullopt;
        if (!a)
            return Line(kSyntax);
        m_address = *a;
        // An empty string means the line was taken and has nothing to print; none would send it on
        // to the caller's own commands.
        return std::string();
    }
    if (f[0] == "crc") {
        const auto a = f.size() == 3 ? Hex(f[1], kFlashSize - 1) : std::nullopt;
        const auto n = f.size() == 3 ? Hex(f[2], kFlashSize) : std::nullopt;
        if (!a || !n)
            return Line(kSyntax);
        char buf[32];
        std::snprintf(buf, sizeof buf, "CRC = [%04X]", m_flash.crc(*a, *n));
        return Line(buf);
    }
    // The whole line is compared, not its fields, so an extra blank keeps it from starting a
    // reception.
    if (line == receiveCommand) {
        m_receiving = true;
        m_receiver = XmodemBoardReceiver();
        return m_receiver.start(nowMs);
    }
    return std::nullopt;
}

std::string FlashLines::finish(bool& done, std::int64_t nowMs) {
    m_receiving = false;
    done = true;
    // A broken transfer stops here, with the flash untouched and the image not counted.
    if (!m_receiver.finished())
        return std::string("\r\n") + kProgramFailed + "\r\n";
    const std::vector<std::uint8_t>& data = m_receiver.data();
    m_flash.programImage(m_address, data, nowMs);
    ++m_images;
    // "Program OK" only for a flash that holds what came: a flash left
    // unerased, one that ignored write enable or an image past the end
    // says where it differs first.
    const std::vector<std::uint8_t>& mem = m_flash.memory();
    for (std::size_t i = 0; i < data.size(); ++i) {
        // The 64-bit sum cannot wrap, so an image that runs past the end is caught by the size
        // check before mem is indexed.
        const std::uint64_t a = std::uint64_t(m_address) + i;
        if (a >= mem.size() || mem[a] != data[i]) {
            char at[16];
            std::snprintf(at, sizeof at, " at %06X", static_cast<unsigned>(a));
            return std::string("\r\n") + kProgramFailed + at + "\r\n";
        }
    }
    return std::string("\r\n") + kProgramOk + "\r\n";
}

std::string FlashLines::step(char c, std::int64_t nowMs, bool& done) {
    done = false;
    if (!m_receiving)
        return {};
    std::string out = m_receiver.step(static_cast<std::uint8_t>(c), nowMs);
    // The receiver's last reply stays in front of the result text that finish() adds.
    if (!m_receiver.active())
        out += finish(done, nowMs);
    return out;
}

std::string FlashLines::poll(std::int64_t nowMs, bool& done) {
    done = false;
    // During a hold only the flash's busy state counts; done is raised once, because m_holding is
    // cleared with it.
    if (m_holding) {
        if (!m_flash.busy(nowMs)) {
            m_holding = false;
            done = true;
        }
        return {};
    }
    if (!m_receiving)
        return {};
    std::string out = m_receiver.poll(nowMs);
    if (!m_receiver.active())
        out += finish(done, nowMs);
    return out;
}

std::string SpiMode::line(const std::string& text, std::int64_t nowMs) {
    if (auto r = common(text, "* 2", nowMs))
        return *r;
    const auto f = SplitBlanks(text);
    if (f.empty())
        return {};
    if (f[0] == "p")
        return {}; // the dongle's port lines
    if (f[0] == "s" && f.size() == 2 && (f[1] == "0" || f[1] == "1")) {
        if (f[1] == "0")
            m_flash.select();
        else
            m_flash.deselect(nowMs);
        return {};
    }
    if (f[0] == "a") {
        const auto bytes = Bytes(f, 1);
        if (!bytes)
            return Line(kSyntax);
        m_flash.shiftOut(*bytes);
        return {};
    }
    if (f[0] == "q") {
        const auto n = f.size() == 2 ? Hex(f[1], 0xFF) : std::nullopt;
        if (!n)
            return Line(kSyntax);
        return Line("<R>SPI=" + Joined(m_flash.readBack(static_cast<int>(*n), nowMs)));
    }
    return Line(kUnknown);
}

std::optional<std::string> IspMonitor::line(const std::string& text, std::int64_t nowMs) {
    if (auto r = common(text, "xmodem", nowMs))
        return r;
    const auto f = SplitBlanks(text);
    if (f.empty())
        return std::nullopt;
    if (text == "Reboot ISP")
        return Line("") + Line(kIspBanner);
    if (f[0] == "spi" || f[0] == "spib") {
        // Three fields are the minimum, so a count without bytes is a syntax error. "spi 3 9F"
        // sends 9F, reads 3 bytes and answers with the head "<R>SPI[9f]= ".
        const auto n = f.size() >= 3 ? Hex(f[1], 0xFF) : std::nullopt;
        const auto bytes = Bytes(f, 2);
        if (!n || !bytes)
            return Line(kSyntax);
        const auto in = m_flash.transaction(*bytes, static_cast<int>(*n), nowMs);
        // If the transaction leaves the flash ready, no hold is set.
        if (f[0] == "spib" && m_flash.busy(nowMs))
            m_holding = true; // the prompt follows once the flash is ready
        if (in.empty())
            return std::string();
        char head[16];
        std::snprintf(head, sizeof head, "<R>SPI[%02x]= ", bytes->empty() ? 0u : (*bytes)[0]);
        return Line(head + Joined(in));
    }
    return std::nullopt;
}

} // namespace zu::sim
