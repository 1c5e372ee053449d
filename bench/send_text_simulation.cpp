// Send Text File in Simulation Mode: a script of register writes, each listed
// in the terminal ("Simulation Data ==>..."), through the real engine, the
// event pump and the Qt terminal pane. Reports the resident memory every
// 10% of the run, so a pane that grows shows as a rising column, and lines
// per second.
#include "BenchCommon.h"

#include "board/ReceivePath.h"
#include "board/ReplyRing.h"
#include "board/SendEngine.h"
#include "board/Settings.h"
#include "board/SimulationImage.h"
#include "main/ui/TerminalView.h"
#include "platform/EventPump.h"
#include "platform/SerialPortAdapter.h"
#include "script/SendText.h"

#include <QApplication>
#include <QTextDocument>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <unistd.h>
#include <vector>

using namespace zu;

namespace {

// The second number in statm is the resident size in pages, scaled here by the page size in KiB:
// 5000 pages of 4096 bytes give 20000. A file that can't be opened or parsed gives 0.
long residentKiB() {
    long pages = 0, resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

} // namespace

int main(int argc, char** argv) {
    // A platform already set in the environment is kept, so the run can also be watched on a real
    // display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const long lines = argc > 1 ? std::atol(argv[1]) : 1000000;

    namespace fs = std::filesystem;
    // The process id in the name keeps runs at the same time from sharing a script.
    const fs::path dir = fs::temp_directory_path() / ("zu_bench_sim_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string script = (dir / "script.txt").string();
    {
        // Binary mode keeps the CR LF as written, and the end of this block closes the file before
        // Send reads it.
        std::ofstream out(script, std::ios::binary);
        char line[32];
        for (long i = 0; i < lines; ++i) {
            std::snprintf(line, sizeof line, "w %02lx %02lx\r\n", i & 0xFF, (i >> 8) & 0xFF);
            out << line;
        }
    }

    bench::CountingPrompts prompts;
    TerminalModel model;
    ReplyRing ring;
    ReceivePath rx(model, ring, prompts);
    LinkSettings settings;
    SerialPortAdapter port; // never opened: Simulation Mode sends nothing
    EventPump pump;
    SendEngine engine(port, pump, prompts, rx, settings);
    SimulationImage image;
    SendTextEngine sender(engine, rx, pump, prompts, settings, image, [] { return true; });
    TerminalView view(model);
    view.resize(1000, 700);
    view.show();

    std::vector<long> samples;
    long done = 0;
    // Each call only schedules a render, leaving the drawing to the view. Memory is sampled every
    // tenth of the line count in calls, every 100000 for a million lines. Below ten lines the
    // division gives 0, so the step falls back to 1 to keep the modulo valid.
    sender.hooks.terminalChanged = [&] {
        view.scheduleRender();
        if (++done % (lines / 10 > 0 ? lines / 10 : 1) == 0)
            samples.push_back(residentKiB());
    };
    const long before = residentKiB();
    const auto start = bench::Clock::now();
    const SendTextOutcome outcome = sender.Send(script);
    // The final render is inside the timed span, so text still waiting to be drawn counts towards
    // the time.
    view.renderAll();
    const double s = bench::seconds(start, bench::Clock::now());
    fs::remove_all(dir);

    std::printf("Send Text File, Simulation Mode, %ld register writes listed in the pane\n", lines);
    std::printf("  outcome:           %s\n",
                outcome == SendTextOutcome::Finished ? "finished" : "NOT finished");
    std::printf("  time:              %8.2f s (%.0f lines per second)\n", s, lines / s);
    std::printf("  resident before:   %8ld KiB\n", before);
    std::printf("  resident every 10%%:");
    for (long k : samples)
        std::printf(" %ld", k);
    std::printf(" KiB\n");
    // With no samples both ends fall back to the starting figure and the growth prints as 0.
    const long first = samples.empty() ? before : samples.front();
    const long last = samples.empty() ? before : samples.back();
    std::printf("  growth 10%% -> 100%%: %+ld KiB\n", last - first);
    std::printf("  pane: %d lines; model: %d lines, %zu characters\n",
                view.document()->blockCount(), model.lineCount(), model.size());
    return outcome == SendTextOutcome::Finished ? 0 : 1;
}
