// Register Watch, two figures in one run:
//
// 1. Samples per second of one item through the watch's sampler at paced
//    115200 baud, beside the minimal blocking client reading the same
//    register in a loop on a second paced emulator. Goal: at least 0.9 times
//    the client's rate.
// 2. The live plot fed one hour of 10 items at 100 ms (360,000 values) as
//    fast as it takes them, rendered at the window's pace, then redrawn with
//    the whole hour in view as new samples come: the longest time the event
//    loop was blocked (goal: at most 50 ms) and the process's peak memory
//    (goal: under 150 MB).
//
//    bench_watch_rate [SECONDS=5] [ROUNDS=3]
#include "EngineRig.h"

#include "board/Numbers.h"
#include "board/RegisterCommands.h"
#include "board/SimulationImage.h"
#include "sim/PtyServer.h"
#include "watch/WatchLog.h"
#include "watch/WatchSampler.h"
#include "watch/ui/WatchPlot.h"
#include "watch/ui/WatchPoller.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPixmap>
#include <QTimer>

#include <sys/resource.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

using namespace zu;
using namespace zu::bench;

namespace {

sim::ServerOptions Paced() {
    sim::ServerOptions o;
    o.pace = true;
    return o;
}

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// A loop's rate, and the CPU time its thread spent per read (the emulator
// runs on threads of its own, so this is the reader's cost alone).
struct Rate {
    double perSecond = -1;
    double cpuUsPerRead = 0;
    double wakesPerRead = 0; // the event pump's blocking waits
};

Rate clientRate(const std::string& path, double secs) {
    MinimalClient client(path);
    if (!client.isOpen())
        return {};
    const std::string line = ReadCommandLine(0x8a, 0x10);
    const double cpu0 = threadCpuMs();
    const auto t0 = Clock::now();
    long n = 0;
    while (seconds(t0, Clock::now()) < secs) {
        if (!client.send(line))
            return {};
        ++n;
    }
    return {n / seconds(t0, Clock::now()), (threadCpuMs() - cpu0) * 1000 / double(n)};
}

double watchRate(const std::string& path, double secs, long* missed) {
    EngineRig rig(path, kBaudIndex115200);
    if (!rig.isOpen())
        return -1;
    SimulationImage image;
    WatchSampler sampler(rig.engine, rig.ring, rig.pump, image, [] { return false; });
    WatchItem item;
    ParseWatchItem("8a:10", rig.settings, item);
    sampler.setItems({item});
    WatchValues values;
    *missed = 0;
    const auto t0 = Clock::now();
    long n = 0;
    while (seconds(t0, Clock::now()) < secs) {
        if (sampler.sample(values) != SampleOutcome::Taken)
            return -1;
        *missed += values[0] ? 0 : 1;
        ++n;
    }
    return n / seconds(t0, Clock::now());
}

// The window's own path: the poller at its shortest interval (10 ms) with
// four items, so that every sample outlasts the interval and the next one
// follows at once; register reads per second (four per sample).
double pollerReadRate(const std::string& path, double secs) {
    EngineRig rig(path, kBaudIndex115200);
    if (!rig.isOpen())
        return -1;
    SimulationImage image;
    WatchSampler sampler(rig.engine, rig.ring, rig.pump, image, [] { return false; });
    std::vector<WatchItem> items(4);
    for (int k = 0; k < 4; ++k)
        ParseWatchItem("8a:1" + std::to_string(k), rig.settings, items[std::size_t(k)]);
    sampler.setItems(items);
    WatchPoller poller(sampler, rig.pump, [path] { return path; });
    poller.clear();
    poller.setIntervalMs(WatchPoller::kMinIntervalMs);
    QEventLoop loop;
    QElapsedTimer clock;
    QTimer::singleShot(int(secs * 1000), &loop, &QEventLoop::quit);
    clock.start();
    poller.start();
    loop.exec();
    const double took = clock.nsecsElapsed() / 1e9;
    poller.stop();
    return double(poller.log().samples().size()) * 4 / took;
}

// The same register read through a bare SendCommand loop on the engine: the
// engine's own cost, told apart from the sampler's.
Rate engineRate(const std::string& path, double secs) {
    EngineRig rig(path, kBaudIndex115200);
    if (!rig.isOpen())
        return {};
    const std::string line = ReadCommandLine(0x8a, 0x10);
    const std::uint64_t waits0 = rig.pump.waits();
    const double cpu0 = threadCpuMs();
    const auto t0 = Clock::now();
    long n = 0;
    while (seconds(t0, Clock::now()) < secs) {
        if (!rig.engine.SendCommand(line))
            return {};
        ++n;
    }
    return {n / seconds(t0, Clock::now()), (threadCpuMs() - cpu0) * 1000 / double(n),
            double(rig.pump.waits() - waits0) / double(n)};
}

long peakKiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const std::optional<double> given = argc > 1 ? ReadDouble(argv[1]) : std::optional<double>(5.0);
    if (!given || *given <= 0) {
        std::fprintf(stderr, "bench_watch_rate: SECONDS must be a positive number\n");
        return 2;
    }
    const double secs = *given;
    const std::optional<long long> givenRounds =
        argc > 2 ? ReadDecimal(argv[2], 1, 1000) : std::optional<long long>(3);
    if (!givenRounds) {
        std::fprintf(stderr, "bench_watch_rate: ROUNDS must be a whole number from 1 to 1000\n");
        return 2;
    }
    const int rounds = static_cast<int>(*givenRounds);

    sim::PtyServer clientBoard(Paced()), watchBoard(Paced());
    if (!clientBoard.start() || !watchBoard.start()) {
        std::fprintf(stderr, "emulator did not start\n");
        return 1;
    }
    std::vector<double> client, watch, bare, poller, clientCpu, bareCpu, bareWakes;
    long missed = 0;
    for (int r = 0; r < rounds; ++r) {
        const Rate cr = clientRate(clientBoard.slavePath(), secs);
        client.push_back(cr.perSecond);
        clientCpu.push_back(cr.cpuUsPerRead);
        long m = 0;
        watch.push_back(watchRate(watchBoard.slavePath(), secs, &m));
        missed += m;
        const Rate br = engineRate(watchBoard.slavePath(), secs);
        bare.push_back(br.perSecond);
        bareCpu.push_back(br.cpuUsPerRead);
        bareWakes.push_back(br.wakesPerRead);
        poller.push_back(pollerReadRate(watchBoard.slavePath(), secs));
    }
    const double c = median(client), w = median(watch), b = median(bare), p = median(poller);
    std::printf("samples/s at paced 115200, one item: client %.1f, watch %.1f, ratio %.3f "
                "(goal >= 0.9), missed %ld; bare SendCommand loop %.1f reads/s; the poller at "
                "10 ms with four items %.1f reads/s (%.3f of the client)\n",
                c, w, w / c, missed, b, p, p / c);
    std::printf("CPU time of the reading thread per read: client %.0f us, bare SendCommand "
                "loop %.0f us (%.3f of the client; %.1f event-loop wakes per read)\n",
                median(clientCpu), median(bareCpu), median(bareCpu) / median(clientCpu),
                median(bareWakes));

    std::fflush(stdout);
    // The plot: an hour of 10 items at 100 ms, fed as fast as it is taken.
    WatchLog log;
    std::vector<std::string> names;
    for (int k = 0; k < 10; ++k)
        names.push_back("88:" + std::to_string(10 + k));
    log.reset(names);
    WatchPlot plot;
    plot.resize(1000, 500);
    plot.setItems(names);
    plot.setWindowSeconds(3600);
    plot.show();
    const std::int64_t start = WallClockMs() - 3'600'000;
    constexpr int kSamples = 36000;
    // After the hour, the window goes on as it would on a live board: two
    // new samples per redraw, the hour in view moving with them.
    constexpr int kSteadyRenders = 25;
    int fed = 0, steady = 0;
    qint64 longest = 0, longestSteady = 0;
    auto addSample = [&] {
        // Now and then one misses an item, so the plot has gaps to draw too.
        WatchSample s;
        s.timeMs = start + fed * 100LL;
        for (int k = 0; k < 10; ++k)
            s.values.push_back(fed % 2000 == k * 100
                                   ? std::nullopt
                                   : std::optional<long long>((fed + k * 20) % 256));
        log.add(std::move(s));
        ++fed;
    };
    QElapsedTimer sinceTick;
    sinceTick.start();
    // The probe: the gap between its ticks is how long the loop was blocked.
    QTimer probe;
    probe.setInterval(1);
    // The thread's own CPU time in each gap tells a block of ours from the
    // machine giving the core to another process.
    double cpuAtTick = threadCpuMs(), longestCpu = 0, cpuOfLongest = 0;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 gap = sinceTick.restart();
        const double cpuNow = threadCpuMs(), cpu = cpuNow - cpuAtTick;
        cpuAtTick = cpuNow;
        if (gap > longest)
            cpuOfLongest = cpu;
        longest = std::max(longest, gap);
        longestCpu = std::max(longestCpu, cpu);
        if (steady > 0)
            longestSteady = std::max(longestSteady, gap);
    });
    QTimer feed;
    feed.setInterval(0);
    QElapsedTimer total;
    total.start();
    QObject::connect(&feed, &QTimer::timeout, [&] {
        // Samples come as fast as the loop takes them, 100 per turn.
        for (int i = 0; i < 100 && fed < kSamples; ++i)
            addSample();
        if (fed >= kSamples)
            feed.stop();
    });
    // The window redraws at most five times a second.
    QTimer render;
    render.setInterval(200);
    qint64 longestRender = 0;
    double fillSeconds = 0;
    QObject::connect(&render, &QTimer::timeout, [&] {
        if (fed >= kSamples && steady == 0)
            fillSeconds = total.elapsed() / 1000.0;
        if (fed >= kSamples) {
            addSample();
            addSample();
            ++steady;
        }
        QElapsedTimer took;
        took.start();
        plot.render(log);
        longestRender = std::max(longestRender, took.elapsed());
        if (steady >= kSteadyRenders) {
            render.stop();
            QTimer::singleShot(300, &app, &QApplication::quit);
        }
    });
    probe.start();
    feed.start();
    render.start();
    sinceTick.restart();
    app.exec();
    // One paint of the whole view with the hour in it, on its own.
    QElapsedTimer painting;
    painting.start();
    const QPixmap picture = plot.grab();
    const double paintMs = painting.nsecsElapsed() / 1e6;
    std::printf("plot: %d samples x 10 items (%d values), the first hour taken in %.1f s, then "
                "%d redraws with the hour in view; %d points drawn; longest render %lld ms, one "
                "paint %.1f ms; longest event-loop block %lld ms (%.1f ms of it on this thread's "
                "CPU), of it while the hour moved %lld ms (goal <= 50); most CPU in one turn "
                "%.1f ms; peak memory %.1f MB (goal < 150)\n",
                fed, fed * 10, fillSeconds, steady, plot.pointsDrawn(), longestRender, paintMs,
                longest, cpuOfLongest, longestSteady, longestCpu, peakKiB() / 1024.0);
    return 0;
}
