// Firmware upload of 256 KiB to the emulator pacing at 115200 baud (both
// ways), through the upload thread of the Firmware Upload window, beside
// the wire's limit for 128-byte blocks: blocks x 134 bytes x 10 bits /
// 115200 s (the block and its ACK). The boot loader dialogue is left out:
// it runs before the clock starts, and the clock starts at the first block
// that follows an acknowledged one (so the wait for the board's first
// start request is left out too); the limit counts the blocks from there.
//
//   bench_firmware_upload [ROUNDS=1]
#include "BenchCommon.h"
#include "Harness.h"

#include "firmware/Upload.h"
#include "firmware/ui/TFirmwareXmodem.h"

#include <QApplication>
#include <QEventLoop>

#include <atomic>
#include <cstdio>

using namespace zu;

namespace {

constexpr int kImageBytes = 256 * 1024;
constexpr double kBaud = 115200;

struct Figures {
    double seconds = 0;
    int blocks = 0;
};

// One upload; false when it failed or the board got other bytes.
bool Round(Figures& f) {
    sim::ServerOptions o;
    o.pace = true;
    test::Harness h(o);
    if (!h.started || !h.port.open())
        return false;
    h.port.clearInput();
    MergeState image;
    image.image.assign(kMergeImageSize, 0xFF);
    for (int i = 0; i < kImageBytes; ++i)
        image.image[static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>((i * 131 + (i >> 9)) & 0xFF);
    image.lowestBankStart = 0;
    image.highestWritten = kImageBytes - 1;
    image.hasData = true;
    image.error = false;

    // The dialogue, on this thread, before the clock.
    PortUploadLink d(h.rx, h.port, h.pump, h.terminal);
    if (!EnterBootLoader(d)) {
        std::fprintf(stderr, "the boot loader did not answer\n");
        return false;
    }

    h.engine.portOwnedByTransfer.store(true);
    TFirmwareXmodem thread(h.context, image, false, QString());
    std::atomic<bool> started{false};
    bench::Clock::time_point t0;
    std::atomic<int> firstBlock{0};
    // Direct: stamped on the upload thread the moment the block goes out.
    QObject::connect(
        &thread, &TFirmwareXmodem::progress, &thread,
        [&](int, qint64 bytes, const QString&) {
            if (bytes > 0 && !started.exchange(true)) {
                t0 = bench::Clock::now();
                firstBlock = static_cast<int>(bytes / kXmBlockSize) + 1;
            }
        },
        Qt::DirectConnection);
    QEventLoop loop;
    bench::Clock::time_point t1;
    QObject::connect(&thread, &TFirmwareXmodem::ended, &loop, [&] {
        t1 = bench::Clock::now();
        loop.quit();
    });
    thread.start();
    loop.exec();
    thread.wait();
    h.engine.portOwnedByTransfer.store(false);
    if (thread.result().outcome != UploadOutcome::Done || !started) {
        std::fprintf(stderr, "upload: %s\n", thread.result().message.c_str());
        return false;
    }
    const auto fw = h.board.withMonitor([](sim::BoardMonitor& m) { return m.boot().firmware(); });
    if (fw.size() != static_cast<std::size_t>(kImageBytes) ||
        !std::equal(fw.begin(), fw.end(), image.image.begin())) {
        std::fprintf(stderr, "the board got other bytes (%zu)\n", fw.size());
        return false;
    }
    f.seconds = bench::seconds(t0, t1);
    f.blocks = kImageBytes / kXmBlockSize - firstBlock + 1;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
    std::vector<double> ratios, times;
    Figures f;
    for (int r = 0; r < rounds; ++r) {
        if (!Round(f))
            return 1;
        const double limit = f.blocks * 134 * 10 / kBaud;
        std::printf("round %d: %d blocks in %.3f s, wire limit %.3f s, ratio %.3f\n", r + 1,
                    f.blocks, f.seconds, limit, f.seconds / limit);
        ratios.push_back(f.seconds / limit);
        times.push_back(f.seconds);
    }
    const double limit = f.blocks * 134 * 10 / kBaud;
    std::printf("| 256 KiB at 115200 baud | %d | %.3f s | %.3f s | %.3f |\n", f.blocks, limit,
                bench::median(times), bench::median(ratios));
    return 0;
}
