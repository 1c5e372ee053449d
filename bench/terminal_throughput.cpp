// Terminal throughput: one million 16-character reply lines through the
// receive path into the Qt pane, line mode set. Reports lines per second, peak
// memory and the longest time the event loop was blocked.
#include "board/Prompts.h"
#include "board/ReceivePath.h"
#include "main/ui/TerminalView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

using namespace zu;

namespace {

// Answers at once without a user: questions get Cancel and file choices come back empty, so no
// dialog can hold up the timed run.
class NoPrompts : public IPrompts {
public:
    void message(const std::string&, const std::string&) override {}
    Answer question(const std::string&, const std::string&, Buttons) override {
        return Answer::Cancel;
    }
    std::optional<std::string> chooseOpenFile(const FileChoice&) override { return {}; }
    std::optional<std::string> chooseSaveFile(const FileChoice&) override { return {}; }
};

// On Linux ru_maxrss is in KiB. It is a high-water mark that never falls, so it can't show memory
// given back.
long peakRssKiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const long lines = argc > 1 ? std::atol(argv[1]) : 1000000;
    const int chunk = 4096; // what one receive event typically brings

    NoPrompts prompts;
    TerminalModel model;
    ReplyRing ring;
    ReceivePath rx(model, ring, prompts);
    rx.setLineMode(true);
    TerminalView view(model);
    view.resize(1000, 700);
    view.show();

    // 16 characters a line, CR LF included.
    std::string data;
    // Reserving the full size up front avoids regrowth, whose old and new buffers together would
    // raise the peak memory reported below.
    data.reserve(size_t(lines) * 16);
    char line[32];
    for (long i = 0; i < lines; ++i) {
        std::snprintf(line, sizeof line, "<R>88[%02lx]=%02lx  \r\n", i & 0xFF, (i >> 8) & 0xFF);
        data += line;
    }
    // Taken after the input is built, so this figure already includes it and the later peak can be
    // read against it.
    const long rssBefore = peakRssKiB();

    // The probe measures how late a 1 ms timer fires: the event loop's
    // longest block.
    size_t pos = 0;
    QElapsedTimer probeClock;
    qint64 lastTick = 0, longestBlock = 0;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    // Each tick is compared with the previous one, the first with the clock's start. The gap
    // includes the timer's own 1 ms interval.
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = probeClock.nsecsElapsed();
        longestBlock = std::max(longestBlock, now - lastTick);
        lastTick = now;
    });

    QElapsedTimer clock;
    QTimer feeder;
    QObject::connect(&feeder, &QTimer::timeout, [&] {
        // A full chunk is 256 whole lines of 16 bytes, and the last one is cut to what is left.
        const size_t n = std::min(size_t(chunk), data.size() - pos);
        rx.handleReceived(std::string_view(data).substr(pos, n));
        view.scheduleRender();
        pos += n;
        if (pos >= data.size()) {
            feeder.stop();
            view.renderAll();
            // Quitting goes through the event loop and not straight from here, so the loop gets
            // another turn in which an overdue probe tick can still count the final render.
            QTimer::singleShot(0, &app, &QApplication::quit);
        }
    });
    clock.start();
    probeClock.start();
    probe.start(1);
    // An interval of 0 fires again on each turn of the event loop, so feeding takes turns with the
    // probe and the scheduled renders.
    feeder.start(0);
    app.exec();
    const double s = clock.nsecsElapsed() / 1e9;

    std::printf("terminal throughput, %ld lines of 16 characters, line mode set\n", lines);
    std::printf("  time:              %8.3f s\n", s);
    std::printf("  lines per second:  %8.0f\n", lines / s);
    std::printf("  longest block:     %8.1f ms\n", longestBlock / 1e6);
    std::printf("  peak memory:       %8ld KiB (input data %ld KiB before the run)\n",
                peakRssKiB(), rssBefore);
    std::printf("  pane: %d lines, %zu characters; model: %d lines\n",
                view.document()->blockCount(), size_t(view.document()->characterCount()),
                model.lineCount());
    return 0;
}
