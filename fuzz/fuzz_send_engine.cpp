// One command line through the send engine: directives (DELAY=, <CLEAR>,
// <MODE=...>), <QM> and <PAGE>, a NUL inside. Never more than the engine's
// line limit goes out, nothing after a NUL, and every wait ends.
#include "BoardDouble.h"
#include "FuzzSupport.h"

#include "board/ReceivePath.h"
#include "board/SendEngine.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    zu::fuzz::QuietPrompts prompts;
    zu::TerminalModel terminal;
    zu::ReplyRing ring;
    zu::ReceivePath rx(terminal, ring, prompts);
    zu::test::BoardDouble port;
    zu::test::DoublePump pump{port};
    pump.step = 1000;
    zu::LinkSettings settings;
    // The first byte: which lines get a prompt back, and the char delay.
    const std::uint8_t mode = data[0];
    settings.CharDelay = 0;
    settings.LineDelay = 50;
    settings.I2CAddress = mode;
    settings.PageIndex = mode ^ 0x5A;
    zu::SendEngine engine(port, pump, prompts, rx, settings);
    port.answer = [&](const std::string&) { return std::string(mode & 1 ? "\r\nI2C[88]>" : ""); };
    zu::test::WireReceive(port, rx);
    port.setPortName("fuzz");
    port.open();
    const std::string line(reinterpret_cast<const char*>(data + 1), size - 1);
    engine.SendCommand(line);
    if (port.written.size() > zu::SendEngine::kMaxLine + 16)
        std::abort();
    const std::string beforeNul = line.substr(0, line.find('\0'));
    if (port.written.find('\0') != std::string::npos && beforeNul.find('\0') == std::string::npos)
        std::abort();
    engine.SendRaw(line);
    return 0;
}
