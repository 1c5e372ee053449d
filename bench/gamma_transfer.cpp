// Gamma editor transfers against the emulator's gamma RAM pacing its bytes at
// 115200 baud, beside the floor (a minimal client that sends the same lines
// and blocks until each prompt, on a second paced emulator):
//  - the write of three 10-bit tables (QM7002) on the write thread TSendText1,
//    as the window runs it;
//  - the read-back of three 8-bit tables (QM7001) on the UI thread.
// Rounds alternate floor and tool; medians are reported.
#include "BenchCommon.h"
#include "EngineRig.h"
#include "gamma/GammaTransfer.h"
#include "gamma/ui/TSendText1.h"
#include "sim/PtyServer.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

using namespace zu;
using namespace zu::bench;
using namespace zu::gamma;

namespace {

// Measures gamma table transfers by recording what the tool sends and replaying it through the
// minimal client. For each direction a Rig first makes one untimed transfer, and the tool board's
// logger collects the executed lines. That pass has to come before the rounds, since its lines are
// the script for the floor. The rounds then time floor and tool on separate boards set up for the
// same chip, and failures and messages add up to decide the exit code.
sim::ServerOptions pacedGamma(const char* chip) {
    sim::ServerOptions o;
    o.pace = true;
    o.monitor.gamma = sim::FindGammaChip(chip);
    return o;
}

// Three different exponents give each colour its own curve, so the channels do not carry identical
// data.
GammaTables Tables() {
    GammaTables t;
    ApplyGamma(t, kRed, 2.2);
    ApplyGamma(t, kGreen, 2.0);
    ApplyGamma(t, kBlue, 1.8);
    return t;
}

// Adds the two timed transfers to the shared rig. A transfer that does not finish still returns
// its time but raises failures, which main checks at the end.
struct Rig : EngineRig {
    explicit Rig(const std::string& path) : EngineRig(path, kBaudIndex115200) {
        settings.LineDelay = 2000;
    }
    double write(const ChipParams& chip) {
        // Never set here. An atomic cannot be copied, so the thread refers to this one, and
        // declaring it first makes it outlive the thread.
        std::atomic<bool> cancel{false};
        TSendText1 thread(engine, port, WriteSteps(chip, 0x88, Tables(), true, true), cancel);
        QEventLoop loop;
        // The queued connection posts quit to this thread. If done is emitted before exec begins,
        // the event waits and still ends the loop, where a direct call would be lost.
        QObject::connect(&thread, &TSendText1::done, &loop, &QEventLoop::quit,
                         Qt::QueuedConnection);
        // The steps are already built, so the clock covers thread start, transfer and join, but
        // not the table calculation.
        const auto t0 = Clock::now();
        thread.start(QThread::HighestPriority);
        loop.exec();
        // The thread must have ended before its result is read and the locals it uses are
        // destroyed.
        thread.wait();
        const double s = seconds(t0, Clock::now());
        if (thread.result().end != TransferEnd::Finished)
            ++failures;
        return s;
    }
    double read(const ChipParams& chip) {
        GammaLink link{engine, ring, pump, 0x88};
        const auto t0 = Clock::now();
        // Runs on the calling thread, so the callback pumps events to keep the application served,
        // and it answers true every time.
        const ReadResult r = ReadGammaTables(link, chip, false, true, GammaTables{}, [&](int) {
            pump.processEvents();
            return true;
        });
        const double s = seconds(t0, Clock::now());
        if (r.end != TransferEnd::Finished)
            ++failures;
        return s;
    }
    int failures = 0;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // A count that is zero, negative or not a number becomes one round, so the medians have a
    // value to pick.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;

    // Declared before the boards, so the logs are destroyed after the loggers that refer to them.
    LineLog log10, log8;
    sim::PtyServer floor10(pacedGamma("QM7002")), tool10(pacedGamma("QM7002"));
    sim::PtyServer floor8(pacedGamma("QM7001")), tool8(pacedGamma("QM7001"));
    // Set before start, and on the tool boards alone: the replayed floor lines are not recorded.
    tool10.setLogger([&](std::string_view n) { log10.add(n); });
    tool8.setLogger([&](std::string_view n) { log8.add(n); });
    if (!floor10.start() || !tool10.start() || !floor8.start() || !tool8.start()) {
        std::fprintf(stderr, "cannot start the emulator\n");
        return 1;
    }
    const ChipParams chip10 = SelectChip(1), chip8 = SelectChip(0);
    int failures = 0, messages = 0;
    std::vector<double> floorW, toolW, floorR, toolR;
    std::size_t writeLines = 0, readLines = 0;
    {
        Rig rig(tool10.slavePath());
        rig.write(chip10); // records the lines
        // take empties the log and yields lines without their CR, which floorLines puts back.
        const std::vector<std::string> lines = log10.take();
        writeLines = lines.size();
        for (int r = 0; r < rounds; ++r) {
            // Opens a new client each time; the opening is outside its measured time.
            floorW.push_back(bench::floorLines(floor10.slavePath(), lines));
            toolW.push_back(rig.write(chip10));
        }
        failures += rig.failures;
        messages += rig.prompts.messages;
    }
    {
        Rig rig(tool8.slavePath());
        rig.read(chip8);
        const std::vector<std::string> lines = log8.take();
        readLines = lines.size();
        for (int r = 0; r < rounds; ++r) {
            floorR.push_back(bench::floorLines(floor8.slavePath(), lines));
            toolR.push_back(rig.read(chip8));
        }
        failures += rig.failures;
        messages += rig.prompts.messages;
    }
    // With an even number of rounds this picks the upper middle value: the third smallest of four.
    const double fw = median(floorW), tw = median(toolW), fr = median(floorR), tr = median(toolR);
    std::printf("gamma transfers, paced 115200 baud, median of %d\n", rounds);
    std::printf("  write, three 10-bit tables (thread): %zu lines  floor %8.1f ms  tool %8.1f ms  "
                "ratio %.3f\n",
                writeLines, fw * 1e3, tw * 1e3, tw / fw);
    std::printf("  read-back, three 8-bit tables:       %zu lines  floor %8.1f ms  tool %8.1f ms  "
                "ratio %.3f\n",
                readLines, fr * 1e3, tr * 1e3, tr / fr);
    std::printf("  failures %d, messages %d\n", failures, messages);
    floor10.stop();
    tool10.stop();
    floor8.stop();
    tool8.stop();
    return failures == 0 && messages == 0 ? 0 : 1;
}
