/*
 * Joins the real send engine, receive path and monitor link to a fake port, so that a flash flow
 * runs without hardware or real waiting. A test builds a rig, takes a programmer from it, runs a
 * flow and then looks at the flash memory, the lines written and the texts shown. Lines leave
 * through the engine to the port, and answers come back through the receive path. Two helpers
 * below make the merged images and the repeatable bytes that the flows write.
 */
#pragma once
// The flash flows against the emulated board in-process, over the one board
// double: its far end is sim::BoardMonitor, and its pump's clock hands the
// board's answers to the receive path on every wait.
#include "BoardDouble.h"
#include "ScriptedPrompts.h"

#include "board/ReceivePath.h"
#include "board/ReplyRing.h"
#include "board/SendEngine.h"
#include "board/Settings.h"
#include "board/TerminalModel.h"
#include "firmware/FlashFlow.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zu::test {

// The members hold references to one another, so a rig has to stay where it was built; a copy
// would still point into the first one.
struct FlashRig {
    explicit FlashRig(sim::MonitorConfig config = sim::DefaultMonitorConfig())
        : port(std::move(config)) {
        settings.CharDelay = 0;
        // Tests compare with this value to see that a flow gives the line time-out back.
        settings.LineDelay = 1000;
        port.setPortName("COM7");
        port.now = 1000;
        pump.step = 1;
        // Connected before the port opens, so that the receive path is in place for the first
        // byte.
        WireReceive(port, rx);
        port.open();
    }

    // Each programmer gets the rig's own link and view, so the runs of several programmers end up
    // in the same records.
    FlashProgrammer programmer(FlashPath path, FlashLimits limits = {}) {
        return FlashProgrammer(path, link, view, limits);
    }
    const std::vector<std::uint8_t>& flash() const { return board.flash().memory(); }
    int linesStartingWith(const std::string& prefix) const {
        return static_cast<int>(port.linesStartingWith(prefix).size());
    }
    bool sawLine(const std::string& line) const { return port.sawLine(line); }

    // The order of the members matters: C++ constructs them as declared, and the pump, the
    // references and the link below all bind to this port.
    BoardDouble port;
    DoublePump pump{port};
    sim::BoardMonitor& board = port.board;
    std::int64_t& now = port.now;
    bool& silent = port.silent;
    std::vector<std::string>& lines = port.lines; // written, each with its CR
    bool cancel = false;

    LinkSettings settings;
    ScriptedPrompts prompts;
    TerminalModel terminal;
    ReplyRing ring;
    ReceivePath rx{terminal, ring, prompts};
    SendEngine engine{port, pump, prompts, rx, settings};
    MonitorLink link{engine, rx, port, pump, settings};
    // Records what the flows show; a test may watch progress and status too.
    struct View : IFlashView {
        FlashRig& rig;
        std::function<void(int, const std::string&)> onProgress;
        std::function<void(const std::string&)> onStatus;
        explicit View(FlashRig& r) : rig(r) {}
        // The text is recorded before the callback runs, so a callback already finds it at the end
        // of statuses.
        void status(const std::string& s) override {
            rig.statuses.push_back(s);
            if (onStatus)
                onStatus(s);
        }
        void caption(const std::string& s) override { rig.caption = s; }
        void message(const std::string& s) override { rig.boxes.push_back(s); }
        void stage(const std::string& s) override { rig.stages.push_back(s); }
        bool canceled() override { return rig.cancel; }
        void progress(int percent, const std::string& label) override {
            if (onProgress)
                onProgress(percent, label);
        }
    } view{*this};
    // These are constructed after the view, whose constructor therefore may only store its
    // reference to the rig and not touch them.
    std::vector<std::string> statuses, boxes, stages;
    std::string caption = "Firmware Upload";
};

// A merged image with banks at the given starts holding the given bytes.
inline MergeState MergedImage(const std::vector<std::pair<std::uint32_t, std::string>>& banks) {
    MergeState m;
    // FF is what erased flash holds, so the gaps between banks compare equal after an erase.
    m.image.assign(static_cast<std::size_t>(kMergeImageSize), 0xFF);
    m.error = false;
    // Starts at the top of the 24-bit range so that the first bank's start replaces it.
    m.lowestBankStart = 0xFFFFFF;
    for (std::size_t k = 0; k < banks.size(); ++k) {
        const auto& [start, data] = banks[k];
        std::copy(data.begin(), data.end(), m.image.begin() + start);
        m.bankEnable[k] = 1;
        m.bankStart[k] = static_cast<std::int32_t>(start);
        m.bankSize[k] = static_cast<std::int32_t>(data.size());
        m.hasData = m.hasData || !data.empty();
        m.lowestBankStart = std::min<std::int32_t>(m.lowestBankStart, start);
        // An empty bank has no last byte, and size() - 1 would wrap around. Otherwise the address
        // is inclusive: 0x3000 bytes at 0x10000 give 0x12FFF.
        if (!data.empty())
            m.highestWritten = std::max<std::int32_t>(
                m.highestWritten, static_cast<std::int32_t>(start + data.size() - 1));
    }
    return m;
}

inline std::string Pattern(std::size_t n, unsigned seed = 1) {
    std::string s(n, '\0');
    // The first term repeats every 256 bytes, so the last one shifts the values every 512 to make
    // misplaced blocks show. With seed 1, byte 0 is 17 and byte 512 is 18.
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 131 + seed * 17 + (i >> 9) * seed) & 0xFF);
    return s;
}

} // namespace zu::test
