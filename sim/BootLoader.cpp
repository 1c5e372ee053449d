/*
 * Runs the boot loader's dialogue and both XMODEM directions as one mode machine. A matching line
 * given to command() leaves Off; from then on step() takes the bytes one at a time and poll() lets
 * time move a transfer on. Whichever of the two ends the exchange puts the mode back to Off and
 * sets done, so the caller knows to take over again.
 */
#include "sim/BootLoader.h"

namespace zu::sim {
namespace {
constexpr char kEsc = 27;
std::vector<std::uint8_t> Pattern(std::size_t n) {
    // Values start 3, 10, 17 and wrap modulo 256: index 37 gives 262, stored as 6.
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return v;
}
} // namespace

std::optional<std::string> BootLoader::command(const std::string& line, std::int64_t nowMs) {
    std::string t = line;
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t'))
        t.pop_back();
    if (t == "* 2") {
        m_mode = Mode::Ask;
        return std::string(kBootAsk);
    }
    if (t == kSendCommand) {
        m_mode = Mode::Send;
        m_sender.start(m_config.sendData.empty() ? Pattern(1000) : m_config.sendData, nowMs);
        // The empty string still means the line was taken; only nullopt hands it back to the
        // monitor.
        return std::string();
    }
    return std::nullopt;
}

std::string BootLoader::finishReceive(bool& done) {
    m_mode = Mode::Off;
    done = true;
    // A failed transfer leaves the previous image and the upload count untouched.
    if (m_receiver.finished()) {
        m_firmware = m_receiver.data();
        ++m_uploads;
        return std::string("\r\n") + kBootDownloadOk + "\r\n";
    }
    return std::string("\r\n") + kBootDownloadFailed + "\r\n";
}

std::string BootLoader::step(char c, std::int64_t nowMs, bool& done) {
    done = false;
    switch (m_mode) {
    case Mode::Off:
        return {};
    case Mode::Ask:
        if (c == 'y' || c == 'Y') {
            m_mode = Mode::Menu;
            // A new receiver for each entry, so no state of an earlier transfer carries over.
            m_receiver = XmodemBoardReceiver(m_config.faults);
            return std::string(1, c) + "\r\n\r\nBoot loader\r\n" + kBootMenu;
        }
        // Any byte but y or Y, a CR included, counts as no.
        m_mode = Mode::Off;
        done = true;
        return "\r\n";
    case Mode::Menu:
        if (c == 'X' || c == 'x') {
            m_mode = Mode::Receive;
            return std::string(1, c) + "\r\n" + kBootPleaseDownload + m_receiver.start(nowMs);
        }
        if (c == kEsc) {
            m_mode = Mode::Off;
            done = true;
            return "\r\n";
        }
        return std::string("\r\nOnly XMODEM here\r\n") + kBootMenu;
    case Mode::Receive: {
        std::string out = m_receiver.step(static_cast<std::uint8_t>(c), nowMs);
        // This byte may end the transfer; the receiver's last output then goes out before the
        // result text.
        if (!m_receiver.active())
            out += finishReceive(done);
        return out;
    }
    case Mode::Send: {
        std::string out = m_sender.step(static_cast<std::uint8_t>(c), nowMs);
        if (!m_sender.active()) {
            m_mode = Mode::Off;
            done = true;
            out += "\r\n";
        }
        return out;
    }
    }
    return {};
}

std::string BootLoader::poll(std::int64_t nowMs, bool& done) {
    done = false;
    if (m_mode == Mode::Receive) {
        std::string out = m_receiver.poll(nowMs);
        if (!m_receiver.active())
            out += finishReceive(done);
        return out;
    }
    if (m_mode == Mode::Send) {
        // Only checks whether time has ended the transfer; a sender still active adds no output
        // here.
        m_sender.poll(nowMs);
        if (!m_sender.active()) {
            m_mode = Mode::Off;
            done = true;
            return "\r\n";
        }
    }
    return {};
}

} // namespace zu::sim
