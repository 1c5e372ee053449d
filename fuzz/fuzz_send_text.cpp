// Send Text File over a whole script: DELAY lines, comments, long lines, the
// simulation image's c and w lines, with the options the first byte picks.
// Every run ends, no line longer than the monitor's 255 characters (+ CR LF)
// is sent, and the simulation image keeps to its device and register range.
#include "BoardDouble.h"
#include "FuzzSupport.h"

#include "board/ReceivePath.h"
#include "board/SendEngine.h"
#include "board/SimulationImage.h"
#include "script/SendText.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::uint8_t mode = data[0];
    const std::string path = zu::fuzz::ScratchFile(
        "sendtext", std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    zu::fuzz::QuietPrompts prompts;
    zu::TerminalModel terminal;
    zu::ReplyRing ring;
    zu::ReceivePath rx(terminal, ring, prompts);
    zu::test::BoardDouble port;
    zu::test::DoublePump pump{port};
    pump.step = 10000;
    zu::LinkSettings settings;
    settings.CharDelay = 0;
    settings.LineDelay = 20;
    zu::SendEngine engine(port, pump, prompts, rx, settings);
    port.answer = [&](const std::string&) {
        return std::string(mode & 0x10 ? "" : "\r\nI2C[88]>");
    };
    zu::test::WireReceive(port, rx);
    port.setPortName("fuzz");
    port.open();
    static zu::SimulationImage image; // large: made once
    image.clear();
    const bool simulate = mode & 1;
    zu::SendTextEngine sender(engine, rx, pump, prompts, settings, image,
                              [simulate] { return simulate; });
    sender.options.cutComment = mode & 2;
    sender.options.echoOff = mode & 4;
    sender.options.noHandshake = mode & 8;
    sender.Send(path);
    if (sender.sending() || sender.scriptOpen())
        std::abort();
    // Every line that went out fits the monitor's buffer.
    std::size_t start = 0;
    while (start < port.written.size()) {
        std::size_t end = port.written.find('\r', start);
        if (end == std::string::npos)
            end = port.written.size();
        if (end - start > zu::SendTextEngine::kSendLineLimit)
            std::abort();
        start = end + 1;
        if (start < port.written.size() && port.written[start] == '\n')
            ++start;
    }
    return 0;
}
