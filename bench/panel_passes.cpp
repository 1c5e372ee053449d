// Control panel passes against the board emulator pacing its bytes at
// 115200 baud (the port at rate index 13), each beside the floor: a minimal
// client that writes the same lines the panel wrote and blocks until each
// prompt, on a second paced emulator in the same process.
//   - Read All of a panel with 200 components over 120 registers on two
//     pages (80 registers carry two components, read once);
//   - block read and block write of a framed area with 100 components.
// Rounds alternate floor and panel; medians are reported.
#include "BenchCommon.h"
#include "EngineRig.h"
#include "PanelFixture.h"
#include "board/SimulationImage.h"
#include "panels/PanelConfig.h"
#include "panels/PanelControls.h"
#include "panels/PanelEngine.h"
#include "sim/PtyServer.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using namespace zu;
using namespace zu::bench;
using namespace zu::panels;

namespace {

sim::ServerOptions paced() {
    sim::ServerOptions o;
    o.pace = true;
    return o;
}

struct PanelRig : EngineRig {
    // On a load failure the constructor prints the loader's messages and returns early with panel
    // still null, so a caller has to test panel before using readAll or block, which dereference
    // it unchecked.
    PanelRig(const std::string& path, const std::string& cfgPath) : EngineRig(path, kBaudIndex115200) {
        settings.LineDelay = 2000;
        LoadOptions options;
        options.defaultAddress = settings.I2CAddress;
        // With IncludePage at 0 the default page register is -1, otherwise it is the link's
        // PageIndex.
        options.defaultPageRegister = settings.IncludePage != 0 ? settings.PageIndex : -1;
        PanelConfig config;
        if (!LoadConfiguration(cfgPath, options, config)) {
            for (const std::string& m : config.messages)
                std::fprintf(stderr, "%s: %s\n", cfgPath.c_str(), m.c_str());
            return;
        }
        PanelLink link{engine, rx, pump, prompts, settings, image, [] { return false; },
                       [path] { return path; }};
        // The configuration is moved into the engine here, so the loop below reads it back through
        // panel->config() and not through the local.
        panel = std::make_unique<PanelEngine>(std::move(config), std::move(link));
        // Boxes as the file places each slot's first control.
        boxes.resize(kSlots);
        // The first slot in use with a Bevel becomes the frame. That slot takes the first branch
        // only, so an Edit it also holds gets no box. Later slots with a Bevel fall through to the
        // Edit test like the rest.
        for (int k = 0; k < kSlots; ++k) {
            const stEditComp& c = panel->config().comp[std::size_t(k)];
            if (c.inUse && c.has(Kind::Bevel) && frame < 0) {
                frame = k;
                const Geometry& g = c.c(Kind::Bevel).geo;
                // Box takes edges while the file gives sizes, so left 10 and width 50 become a
                // right edge of 60.
                rect = Box{g.left, g.top, g.left + g.width, g.top + g.height};
            } else if (c.inUse && c.has(Kind::Edit)) {
                const Geometry& g = c.c(Kind::Edit).geo;
                boxes[std::size_t(k)] = Box{g.left, g.top, g.left + g.width, g.top + g.height};
            }
        }
    }

    // A pass that doesn't end in Done still returns its time, so the sample stays in the median
    // and only failures tells that it went wrong.
    double readAll() {
        const auto t0 = Clock::now();
        if (panel->ReadAll() != PassResult::Done)
            ++failures;
        return seconds(t0, Clock::now());
    }
    // The area is rect with the boxes gathered by the constructor. Without a frame, rect was never
    // filled from the file, so frame must be checked to be 0 or more before the first call.
    double block(bool read) {
        const auto t0 = Clock::now();
        const React r = read ? BlockRead(*panel, rect, boxes) : BlockWrite(*panel, rect, boxes);
        if (r != React::Done)
            ++failures;
        return seconds(t0, Clock::now());
    }

    SimulationImage image;
    std::unique_ptr<PanelEngine> panel;
    // One entry per slot, indexed like the configuration's comp. A slot that gave no Edit box
    // stays empty.
    std::vector<std::optional<Box>> boxes;
    Box rect;
    int frame = -1;
    int failures = 0;
};

struct Figure {
    explicit Figure(const char* n) : name(n) {}
    const char* name;
    std::size_t lines = 0;
    std::vector<double> floor, panel;
};

// Medians are in seconds and printed in milliseconds. The ratio is panel over floor, so a floor of
// 0.100 s and a panel of 0.110 s print as 1.100.
void print(const Figure& f) {
    const double fl = median(f.floor), p = median(f.panel);
    std::printf("  %-34s %4zu lines  floor %8.1f ms  panel %8.1f ms  ratio %.3f\n", f.name, f.lines,
                fl * 1e3, p * 1e3, p / fl);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // An argument that isn't a number reads as 0 and is raised to 1, so each median has at least
    // one sample.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    QTemporaryDir dir;
    const std::string readCfg = dir.filePath("read_all.cfg").toStdString();
    const std::string blockCfg = dir.filePath("block.cfg").toStdString();
    if (!writePanel(readCfg, panelText(200, 120, false)) ||
        !writePanel(blockCfg, panelText(100, 100, true))) {
        std::fprintf(stderr, "cannot write the panels\n");
        return 1;
    }

    // Declared before the emulators, whose loggers hold a reference to it, so that it is destroyed
    // after them.
    LineLog log;
    sim::PtyServer floorBoard(paced()), panelBoard(paced()), blockBoard(paced());
    // Both panel boards write to the one log. That works because the recorded passes run one after
    // another, with the log taken after each.
    panelBoard.setLogger([&](std::string_view n) { log.add(n); });
    blockBoard.setLogger([&](std::string_view n) { log.add(n); });
    if (!floorBoard.start() || !panelBoard.start() || !blockBoard.start()) {
        std::fprintf(stderr, "cannot start the emulator\n");
        return 1;
    }
    PanelRig readRig(panelBoard.slavePath(), readCfg);
    if (!readRig.panel)
        return 1;

    // A first run of each pass records the lines the panel writes; the floor
    // replays exactly those.
    Figure readAll("Read All, 200 components"), blockRead("block read, 100 components"),
        blockWrite("block write, 100 components");
    // The result is dropped on purpose: lines logged before this point must not count as part of
    // Read All.
    log.take();
    readRig.readAll();
    const std::vector<std::string> readLines = log.take();
    readAll.lines = readLines.size();

    std::vector<std::string> blockReadLines, blockWriteLines;
    {
        // This rig lives only for the block figures and is gone before the Read All rounds start.
        PanelRig blockRig(blockBoard.slavePath(), blockCfg);
        if (!blockRig.panel || blockRig.frame < 0)
            return 1;
        blockRig.block(true);
        blockReadLines = log.take();
        blockRig.block(false);
        blockWriteLines = log.take();
        blockRead.lines = blockReadLines.size();
        blockWrite.lines = blockWriteLines.size();
        bench::floorLines(floorBoard.slavePath(), blockReadLines); // warm-up
        for (int r = 0; r < rounds; ++r) {
            blockRead.floor.push_back(bench::floorLines(floorBoard.slavePath(), blockReadLines));
            blockRead.panel.push_back(blockRig.block(true));
            blockWrite.floor.push_back(bench::floorLines(floorBoard.slavePath(), blockWriteLines));
            blockWrite.panel.push_back(blockRig.block(false));
        }
        // The block rig's counts are added to the read rig's before it goes out of scope, so the
        // exit status covers both panels.
        readRig.failures += blockRig.failures;
        readRig.prompts.messages += blockRig.prompts.messages;
    }
    for (int r = 0; r < rounds; ++r) {
        readAll.floor.push_back(bench::floorLines(floorBoard.slavePath(), readLines));
        readAll.panel.push_back(readRig.readAll());
    }

    std::printf("control panel passes, paced 115200 baud, median of %d\n", rounds);
    print(readAll);
    print(blockRead);
    print(blockWrite);
    std::printf("  failures %d, messages %d\n", readRig.failures, readRig.prompts.messages);
    floorBoard.stop();
    panelBoard.stop();
    blockBoard.stop();
    // A failed pass or a message raised by either rig makes the run fail, even though the figures
    // have been printed.
    return readRig.failures == 0 && readRig.prompts.messages == 0 ? 0 : 1;
}
