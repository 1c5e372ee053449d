// The board's bytes through the receive path into the register table's
// Read All: whatever comes back (damaged, short, out of order, lines lost),
// a register counts as answered only with a value that a read-back line in
// those bytes gave it, and every wait ends.
#include "BoardDouble.h"
#include "FuzzSupport.h"

#include "board/ReceivePath.h"
#include "board/SendEngine.h"
#include "project/ProjectFile.h"
#include "project/ProjectState.h"
#include "regtable/RegisterTable.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    zu::fuzz::QuietPrompts prompts;
    zu::TerminalModel terminal;
    zu::ReplyRing ring;
    zu::ReceivePath rx(terminal, ring, prompts);
    zu::test::BoardDouble port;
    zu::test::DoublePump pump{port};
    zu::ProjectData project;
    auto& s = project.link;
    s.CharDelay = 0;
    s.LineDelay = 5;
    s.I2CAddress = 0x88;
    // The first byte: pages in use and how many.
    s.IncludePage = data[0] & 1;
    s.TotalPage = 1 + ((data[0] >> 1) & 3);
    s.PageIndex = 0xFF;
    const zu::ProjectState state = zu::InitialProjectState("");
    zu::SendEngine engine(port, pump, prompts, rx, s);

    // The board's answers: the rest of the input, one piece per command
    // line, split at 0x00 bytes; each piece is followed by a prompt.
    const std::string answers(reinterpret_cast<const char*>(data + 1), size - 1);
    std::size_t next = 0;
    port.answer = [&](const std::string&) {
        if (next > answers.size())
            return std::string();
        std::size_t end = answers.find('\0', next);
        if (end == std::string::npos)
            end = answers.size();
        const std::string piece = answers.substr(next, end - next) + "\r\nI2C[88]>";
        next = end + 1;
        return piece;
    };
    zu::test::WireReceive(port, rx);
    port.setPortName("fuzz");
    port.open();

    zu::RegisterTable table(engine, rx, pump, prompts, project, state);
    table.readAll();

    std::string lower = answers;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    const zu::RegisterValues& v = table.values();
    int answered = 0;
    for (int page = 0; page < v.pages; ++page)
        for (int i = 0; i < zu::kRegistersPerPage; ++i) {
            if (!v.isValid(page, i) || table.unanswered(page, i))
                continue;
            ++answered;
            const int value = v.currentValue(page, i);
            if (value < 0 || value > 0xFF)
                std::abort();
            // A value never read is 0 and was never answered; one that was
            // answered came from a read-back line of this index.
            char form1[16], form2[16];
            std::snprintf(form1, sizeof form1, "[%02x]=%02x", i, value);
            std::snprintf(form2, sizeof form2, "%02xh:%02xh", i, value);
            if (lower.find(form1) == std::string::npos && lower.find(form2) == std::string::npos &&
                lower.find("[adrs:") == std::string::npos)
                std::abort();
        }
    if (table.unansweredCount() < 0 || table.running())
        std::abort();
    (void)answered;
    return 0;
}
