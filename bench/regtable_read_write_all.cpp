// Register table: Read All and Write All of two full pages (512 registers)
// through the RegisterTable core against the board emulator pacing its bytes
// at 115200 baud (the port at rate index 13), beside the floor: a minimal
// client that writes the same lines the table wrote and blocks until each
// prompt, on a second paced emulator in the same process. Also shown: the
// same lines through a bare SendCommand loop (the send engine's share).
// Rounds alternate floor and table; medians are reported.
#include "BenchCommon.h"
#include "EngineRig.h"
#include "project/ProjectState.h"
#include "regtable/RegisterTable.h"
#include "sim/PtyServer.h"

#include <QCoreApplication>

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

using namespace zu;
using namespace zu::bench;

namespace {

sim::ServerOptions paced() {
    sim::ServerOptions o;
    o.pace = true;
    return o;
}

struct TableRig : EngineRig {
    explicit TableRig(const std::string& path) : EngineRig(path, kBaudIndex115200) {
        settings.LineDelay = 2000;
    }
    // Runs one command on a freshly opened table (every register valid).
    double run(CommandResult (RegisterTable::*command)()) {
        RegisterTable table(engine, rx, pump, prompts, project, state);
        const auto t0 = Clock::now();
        const CommandResult r = (table.*command)();
        const double s = seconds(t0, Clock::now());
        if (r != CommandResult::Done)
            ++failures;
        return s;
    }

    // The same lines through SendCommand alone: the send engine's share.
    double bare(const std::vector<std::string>& lines) {
        const auto t0 = Clock::now();
        for (const std::string& l : lines)
            if (!engine.SendCommand(l + "\r"))
                ++failures;
        return seconds(t0, Clock::now());
    }

    ProjectState state;
    int failures = 0;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;

    LineLog tableLog;
    sim::PtyServer floorBoard(paced()), tableBoard(paced());
    tableBoard.setLogger([&](std::string_view n) { tableLog.add(n); });
    if (!floorBoard.start() || !tableBoard.start()) {
        std::fprintf(stderr, "cannot start the emulator\n");
        return 1;
    }
    TableRig rig(tableBoard.slavePath());

    // A first run of each command records the lines the table writes; the
    // floor replays exactly those.
    tableLog.take();
    rig.run(&RegisterTable::readAll);
    const std::vector<std::string> readLines = tableLog.take();
    rig.run(&RegisterTable::writeAll);
    const std::vector<std::string> writeLines = tableLog.take();
    bench::floorLines(floorBoard.slavePath(), readLines); // warm-up

    std::vector<double> floorRead, floorWrite, tableRead, tableWrite, bareRead, bareWrite;
    for (int r = 0; r < rounds; ++r) {
        floorRead.push_back(bench::floorLines(floorBoard.slavePath(), readLines));
        tableRead.push_back(rig.run(&RegisterTable::readAll));
        floorWrite.push_back(bench::floorLines(floorBoard.slavePath(), writeLines));
        tableWrite.push_back(rig.run(&RegisterTable::writeAll));
        bareRead.push_back(rig.bare(readLines));
        bareWrite.push_back(rig.bare(writeLines));
    }
    const double fr = median(floorRead), tr = median(tableRead);
    const double fw = median(floorWrite), tw = median(tableWrite);
    std::printf("register table, two full pages (512 registers), paced 115200 baud, median of %d\n",
                rounds);
    std::printf("  Read All:  %zu lines  floor %8.1f ms  table %8.1f ms  ratio %.3f\n",
                readLines.size(), fr * 1e3, tr * 1e3, tr / fr);
    std::printf("  Write All: %zu lines  floor %8.1f ms  table %8.1f ms  ratio %.3f\n",
                writeLines.size(), fw * 1e3, tw * 1e3, tw / fw);
    std::printf("  bare SendCommand loop: Read All lines %8.1f ms, Write All lines %8.1f ms\n",
                median(bareRead) * 1e3, median(bareWrite) * 1e3);
    std::printf("  failures %d, messages %d\n", rig.failures, rig.prompts.messages);
    floorBoard.stop();
    tableBoard.stop();
    return rig.failures == 0 && rig.prompts.messages == 0 ? 0 : 1;
}
