// Register round trip: N register reads through SendCommand and the ring
// wait against the board emulator over a pty, beside the floor: the same
// bytes written and the prompt awaited by a minimal blocking client on the
// same kind of pty, in the same run.
#include "BenchCommon.h"
#include "EngineRig.h"
#include "board/RegisterCommands.h"
#include "sim/PtyServer.h"

#include <QCoreApplication>

#include <vector>
#include <cstdio>
#include <string>

using namespace zu;
using namespace zu::bench;

namespace {

// The minimal client: write the line, block until the prompt is read.
double floorRun(const std::string& path, int n, bool perChar) {
    MinimalClient client(path);
    if (!client.isOpen())
        return -1;
    const auto t0 = Clock::now();
    for (int i = 0; i < n; ++i)
        if (!client.send(ReadCommandLine(0x88, i & 0xFF), perChar))
            return -1;
    return seconds(t0, Clock::now());
}

double engineRun(const std::string& path, int n, int* failures) {
    EngineRig rig(path);
    if (!rig.isOpen())
        return -1;
    ReplyRing& ring = rig.ring;
    rig.rx.setLineMode(true);
    *failures = 0;
    const auto t0 = Clock::now();
    for (int i = 0; i < n; ++i) {
        const int index = i & 0xFF;
        int readPos = ring.writePos();
        if (!I2CReadByte(rig.engine, 0x88, index)) {
            ++*failures;
            continue;
        }
        // The ring wait of a consumer with its own read position.
        bool found = false;
        for (int steps = 0; !found && steps < 100;) {
            while (readPos != ring.writePos()) {
                const ReplyEntry e = ring.entry(readPos);
                ring.setTaken(readPos, 1);
                readPos = (readPos + 1) % ReplyRing::kSize;
                if (e.device == 0x88 && e.index == index)
                    found = true;
            }
            if (!found) {
                rig.pump.waitFor(1);
                ++steps;
            }
        }
        if (!found)
            ++*failures;
    }
    return seconds(t0, Clock::now());
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? std::atoi(argv[1]) : 1000;

    sim::PtyServer floorBoard, engineBoard;
    if (!floorBoard.start() || !engineBoard.start()) {
        std::fprintf(stderr, "cannot start the emulator\n");
        return 1;
    }
    // Warm up both sides once.
    floorRun(floorBoard.slavePath(), 20, false);
    int failures = 0;
    engineRun(engineBoard.slavePath(), 20, &failures);

    // Rounds alternate between the floor and the engine so that both see the
    // same machine load; the medians are reported.
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    std::vector<double> line, perChar, eng;
    int totalFailures = 0;
    for (int r = 0; r < rounds; ++r) {
        line.push_back(floorRun(floorBoard.slavePath(), n, false));
        perChar.push_back(floorRun(floorBoard.slavePath(), n, true));
        eng.push_back(engineRun(engineBoard.slavePath(), n, &failures));
        totalFailures += failures;
    }
    const double floorLine = median(line), floorChar = median(perChar), engine = median(eng);
    std::printf("register round trip, %d reads, CharDelay 0, median of %d rounds\n", n, rounds);
    std::printf("  floor (line in one write):  %8.1f ms  %6.1f us/read\n", floorLine * 1e3,
                floorLine * 1e6 / n);
    std::printf("  floor (one write per char): %8.1f ms  %6.1f us/read\n", floorChar * 1e3,
                floorChar * 1e6 / n);
    std::printf("  SendCommand + ring wait:    %8.1f ms  %6.1f us/read  failures %d\n",
                engine * 1e3, engine * 1e6 / n, totalFailures);
    std::printf("  ratio to floor (line):      %8.2f\n", engine / floorLine);
    std::printf("  ratio to floor (per char):  %8.2f\n", engine / floorChar);
    failures = totalFailures;
    floorBoard.stop();
    engineBoard.stop();
    return failures == 0 ? 0 : 1;
}
