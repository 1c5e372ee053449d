// Send Text File: a 5000-line script through the engine (handshake,
// CharDelay 0) against the board emulator pacing its bytes at 115200 baud,
// beside the floor: a minimal client that writes the same lines and blocks
// until each prompt, on a second emulator in the same process. Rounds
// alternate floor and engine; medians are reported.
#include "BenchCommon.h"
#include "EngineRig.h"
#include "board/SimulationImage.h"
#include "script/SendText.h"
#include "sim/PtyServer.h"

#include <QCoreApplication>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace zu;
using namespace zu::bench;

namespace {

// Register writes over both pages and a comment line now and then, as a
// Downloadable file has them.
std::vector<std::string> scriptLines(int n) {
    std::vector<std::string> lines;
    char buf[64];
    for (int i = 0; i < n; ++i) {
        if (i % 500 == 0)
            std::snprintf(buf, sizeof buf, "; block %d", i / 500);
        else
            std::snprintf(buf, sizeof buf, "w %02X %02X", (i * 7) & 0xFE, i & 0xFF);
        lines.emplace_back(buf);
    }
    return lines;
}

double engineRun(const std::string& path, const std::string& script, int* failures) {
    EngineRig rig(path, kBaudIndex115200);
    if (!rig.isOpen())
        return -1;
    SimulationImage image;
    SendTextEngine sender(rig.engine, rig.rx, rig.pump, rig.prompts, rig.settings, image,
                          [] { return false; });
    const auto t0 = Clock::now();
    const SendTextOutcome outcome = sender.Send(script);
    const double s = seconds(t0, Clock::now());
    *failures = (outcome == SendTextOutcome::Finished ? 0 : 1) + rig.prompts.messages;
    return s;
}

// The same lines through SendCommand alone, without the script engine.
double commandRun(const std::string& path, const std::vector<std::string>& lines) {
    EngineRig rig(path, kBaudIndex115200);
    if (!rig.isOpen())
        return -1;
    const auto t0 = Clock::now();
    for (const auto& l : lines)
        rig.engine.SendCommand(l + "\r");
    return seconds(t0, Clock::now());
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? std::atoi(argv[1]) : 5000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;

    const std::vector<std::string> lines = scriptLines(n);
    const std::string script =
        (std::filesystem::temp_directory_path() / ("zu_bench_script_" + std::to_string(getpid()) + ".txt"))
            .string();
    {
        std::ofstream f(script, std::ios::binary);
        for (const auto& l : lines)
            f << l << "\r\n";
    }

    sim::ServerOptions options;
    options.pace = true;
    sim::PtyServer floorBoard(options), engineBoard(options);
    if (!floorBoard.start() || !engineBoard.start()) {
        std::fprintf(stderr, "cannot start the emulator\n");
        return 1;
    }
    // Warm up both sides.
    bench::floorLines(floorBoard.slavePath(), scriptLines(20));
    int failures = 0;
    {
        const std::string warm = script + ".warm";
        std::ofstream(warm, std::ios::binary) << "w 10 01\r\nw 11 02\r\n";
        engineRun(engineBoard.slavePath(), warm, &failures);
        std::filesystem::remove(warm);
    }

    std::vector<double> floors, engines, commands;
    int totalFailures = 0;
    for (int r = 0; r < rounds; ++r) {
        floors.push_back(bench::floorLines(floorBoard.slavePath(), lines));
        engines.push_back(engineRun(engineBoard.slavePath(), script, &failures));
        commands.push_back(commandRun(engineBoard.slavePath(), lines));
        totalFailures += failures;
    }
    std::filesystem::remove(script);
    const double f = median(floors), e = median(engines);
    std::printf("send text file, %d lines, handshake, CharDelay 0, 115200 baud paced, "
                "median of %d rounds\n",
                n, rounds);
    std::printf("  floor (minimal client):  %8.1f ms  %6.1f us/line\n", f * 1e3, f * 1e6 / n);
    std::printf("  Send Text File engine:   %8.1f ms  %6.1f us/line  failures %d\n", e * 1e3,
                e * 1e6 / n, totalFailures);
    std::printf("  SendCommand loop alone:  %8.1f ms  %6.1f us/line\n", median(commands) * 1e3,
                median(commands) * 1e6 / n);
    std::printf("  ratio to floor:          %8.2f\n", e / f);
    floorBoard.stop();
    engineBoard.stop();
    return totalFailures == 0 ? 0 : 1;
}
