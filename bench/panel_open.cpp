// Opening a control panel: from the click (the window created and shown) to
// the panel shown with every control placed and painted, offscreen, for
// generated panels of 100 and 500 components. Opening should grow linearly
// with the panel's size. Rounds alternate the sizes; medians are reported.
#include "BenchCommon.h"
#include "EngineRig.h"
#include "PanelFixture.h"
#include "app/AppContext.h"
#include "board/SimulationImage.h"
#include "panels/ui/TFmCustom.h"
#include "project/ProjectState.h"
#include "sim/PtyServer.h"

#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <string>
#include <vector>

using namespace zu;
using namespace zu::bench;

namespace {

struct OpenRig : EngineRig {
    explicit OpenRig(const std::string& path) : EngineRig(path, kBaudIndex115200) {}
    // Seconds from creating the window to the panel shown and painted.
    double open(const std::string& cfg) {
        const auto t0 = Clock::now();
        auto* panel = new TFmCustom(context, 0, cfg, {}, nullptr);
        panel->show();
        QApplication::processEvents();
        panel->repaint();
        const double s = seconds(t0, Clock::now());
        if (!panel->engine())
            ++failures;
        delete panel;
        QApplication::processEvents();
        return s;
    }

    ProjectState state;
    SimulationImage image;
    IAppActions actions; // no main window: every action does nothing
    AppContext context{engine,  rx,      ring,  terminal, port,         pump,
                       prompts, project, state, image,    project.link, actions};
    int failures = 0;
};

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    QTemporaryDir dir;
    const std::string small = dir.filePath("small.cfg").toStdString();
    const std::string large = dir.filePath("large.cfg").toStdString();
    if (!writePanel(small, panelText(100, 100, true)) ||
        !writePanel(large, panelText(500, 250, true))) {
        std::fprintf(stderr, "cannot write the panels\n");
        return 1;
    }
    sim::PtyServer board;
    if (!board.start()) {
        std::fprintf(stderr, "cannot start the emulator\n");
        return 1;
    }
    OpenRig rig(board.slavePath());
    rig.open(small); // warm-up: fonts, styles
    rig.open(large);
    std::vector<double> s, l;
    for (int r = 0; r < rounds; ++r) {
        s.push_back(rig.open(small));
        l.push_back(rig.open(large));
    }
    const double ms = median(s), ml = median(l);
    std::printf("opening a control panel offscreen, median of %d\n", rounds);
    std::printf(
        "  100 components %8.1f ms\n  500 components %8.1f ms\n  ratio %.2f (goal at most 6)\n",
        ms * 1e3, ml * 1e3, ml / ms);
    std::printf("  failures %d, messages %d\n", rig.failures, rig.prompts.messages);
    board.stop();
    return rig.failures == 0 && rig.prompts.messages == 0 ? 0 : 1;
}
