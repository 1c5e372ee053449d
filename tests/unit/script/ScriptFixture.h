#pragma once
// The Send Text File engine against the board's monitor, in process, over
// the one board double: its port feeds what is written to the monitor, its
// clock advances on every wait, and on every wait (and every event turn) the
// monitor's answer goes through the real receive path.
#include "BoardDouble.h"
#include "ScriptedPrompts.h"

#include "board/ReceivePath.h"
#include "board/SendEngine.h"
#include "board/Settings.h"
#include "board/SimulationImage.h"
#include "script/SendText.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace zu::test {

using RecordingPrompts = ScriptedPrompts;

class ScriptTest : public ::testing::Test {
  protected:
    ScriptTest() {
        settings.CharDelay = 0;
        settings.LineDelay = 100;
        WireReceive(port, rx);
        pump.onEvents = [this] {
            if (onTurn)
                onTurn();
        };
        std::random_device rd;
        m_dir = std::filesystem::temp_directory_path() /
                ("zu_script_" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(m_dir);
    }
    ~ScriptTest() override {
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }

    std::string script(const std::string& bytes, const std::string& name = "s.txt") {
        const auto p = (m_dir / name).string();
        std::ofstream f(p, std::ios::binary);
        f.write(bytes.data(), std::streamsize(bytes.size()));
        return p;
    }

    int boardReg(int index, int page = 0) {
        return monitor.reg(0x88, page, std::uint8_t(index)).value_or(-1);
    }

    LinkSettings settings;
    BoardDouble port;
    DoublePump pump{port};
    RecordingPrompts prompts;
    TerminalModel terminal;
    ReplyRing ring;
    ReceivePath rx{terminal, ring, prompts};
    SendEngine engine{port, pump, prompts, rx, settings};
    SimulationImage image;
    bool simulation = false;
    SendTextEngine sender{
        engine, rx, pump, prompts, settings, image, [this] { return simulation; }};
    sim::BoardMonitor& monitor = port.board;
    bool& silent = port.silent;
    std::function<void()> onTurn; // the test's own actions inside waits

  private:
    std::filesystem::path m_dir;
};

} // namespace zu::test
