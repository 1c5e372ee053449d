// SPI flash programming through the chip's ISP monitor, against the board
// emulator pacing both ways at 115200 baud: a full Auto run (erase, write,
// verify) of a 1 MiB image beside the wire's limit for the bytes that run
// moved (plus the time the flash is busy erasing), then "Program changed
// sectors only" with the same image and with 5% of its sectors changed,
// beside the full run. Every run's flash is compared with the image.
#include "BenchCommon.h"
#include "EngineRig.h"
#include "firmware/FlashFlow.h"
#include "sim/PtyServer.h"

#include <QCoreApplication>

#include <cstdio>
#include <random>

using namespace zu;
using namespace zu::bench;

namespace {

// Drives the same FlashProgrammer over one emulated board three times and compares the timings.
// Run brackets each Auto call with snapshots of the board's counters and its flash event list, and
// the differences become that run's figures. The order of the runs matters, because each starts
// from the flash contents the previous one left: the full run fills the flash, the second finds
// the same image there, and the third follows an edit of a few sectors. The first run also
// supplies the time against which the other two are expressed.
constexpr std::uint32_t kImageSize = 0x100000;
constexpr int kRate = 115200;

// ok is the programmer's own verdict, while same comes from an independent look at the emulated
// memory, so both are needed to accept a run.
struct RunFigures {
    double seconds = 0;
    std::uint64_t bytesIn = 0, bytesOut = 0;
    double eraseBusy = 0; // seconds the flash was busy erasing
    bool ok = false;
    bool same = false; // the flash holds the image afterwards
    int skipped = 0, compared = 0;
};

// Converts the opcode of one erase event to its configured duration in seconds. An opcode other
// than the three listed is charged as a whole-chip erase.
double EraseSeconds(const sim::FlashConfig& c, std::uint8_t command) {
    switch (command) {
    case 0x20:
        return c.sectorEraseMs / 1000.0;
    case 0x52:
        return c.block32EraseMs / 1000.0;
    case 0xD8:
        return c.block64EraseMs / 1000.0;
    default:
        return c.chipEraseMs / 1000.0;
    }
}

RunFigures Run(sim::PtyServer& board, FlashProgrammer& p, const MergeState& m,
               const FlashOptions& o) {
    RunFigures f;
    // The board's counters and event list keep growing from run to run, so their state before the
    // run must be taken first.
    const sim::ServerStats before = board.stats();
    const std::size_t events =
        board.withMonitor([](sim::BoardMonitor& b) { return b.flash().events().size(); });
    // Only Auto is timed; the snapshots and the memory comparison stay outside the clock.
    const auto t0 = Clock::now();
    const FlashResult r = p.Auto(m, o);
    f.seconds = seconds(t0, Clock::now());
    const sim::ServerStats after = board.stats();
    f.bytesIn = after.bytesIn - before.bytesIn;
    f.bytesOut = after.bytesOut - before.bytesOut;
    f.ok = r.ok;
    f.skipped = r.unitsSkipped;
    f.compared = r.unitsCompared;
    if (!r.ok)
        std::fprintf(stderr, "run failed: %s\n", r.message.c_str());
    // Runs after a failed Auto too, so the printed figures still show what was erased. The
    // returned 0 is discarded.
    board.withMonitor([&](sim::BoardMonitor& b) {
        const auto& ev = b.flash().events();
        // Starts at the old event count, so erases of earlier runs are not added again. An erase
        // not marked done adds no time.
        for (std::size_t i = events; i < ev.size(); ++i)
            if (ev[i].kind == sim::FlashEvent::Kind::Erase && ev[i].done)
                f.eraseBusy += EraseSeconds(b.flash().config(), ev[i].command);
        // Compares just the first 1 MiB, the part that Image fills with random bytes; the 0xFF
        // remainder of the merge buffer is not looked at.
        f.same =
            std::equal(m.image.begin(), m.image.begin() + kImageSize, b.flash().memory().begin());
        return 0;
    });
    return f;
}

// Takes the generator by reference, so the sector choice in main continues the same sequence and
// one seed fixes the image and the edits together.
MergeState Image(std::mt19937& rng) {
    MergeState m;
    m.image.assign(static_cast<std::size_t>(kMergeImageSize), 0xFF);
    for (std::uint32_t i = 0; i < kImageSize; ++i)
        m.image[i] = static_cast<std::uint8_t>(rng());
    m.error = false;
    m.hasData = true;
    // An inclusive address, hence the minus one: 0xFFFFF for this image. bankSize below is a count
    // and takes the full 0x100000.
    m.highestWritten = static_cast<std::int32_t>(kImageSize - 1);
    m.lowestBankStart = 0;
    m.bankEnable[0] = 1;
    m.bankStart[0] = 0;
    m.bankSize[0] = static_cast<std::int32_t>(kImageSize);
    return m;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    sim::ServerOptions so;
    so.pace = true;
    sim::PtyServer board(so);
    if (!board.start()) {
        std::fprintf(stderr, "emulator: %s\n", board.errorString().c_str());
        return 1;
    }
    EngineRig rig(board.slavePath(), kBaudIndex115200);
    if (!rig.isOpen())
        return 1;
    MonitorLink link(rig.engine, rig.rx, rig.port, rig.pump, rig.settings);
    IFlashView view;
    FlashProgrammer p(FlashPath::Isp, link, view);

    // Without an argument the seed is 12, so repeated runs program identical data.
    std::mt19937 rng(argc > 1 ? static_cast<unsigned>(std::atoi(argv[1])) : 12);
    MergeState m = Image(rng);
    FlashOptions full;
    full.erase = EraseOption::Sector; // 4 KiB sectors, 64 KiB blocks
    const RunFigures a = Run(board, p, m, full);

    FlashOptions changed = full;
    changed.changedOnly = true;
    // The image is untouched since the full run, so this measures the cost of finding that nothing
    // changed.
    const RunFigures b = Run(board, p, m, changed);

    // 5% of the 256 sectors, each changed in a few bytes.
    std::vector<int> sectors(kImageSize / 0x1000);
    for (std::size_t i = 0; i < sectors.size(); ++i)
        sectors[i] = static_cast<int>(i);
    // Shuffling the sector numbers and taking the first n gives n different sectors, which
    // independent random draws would not guarantee.
    std::shuffle(sectors.begin(), sectors.end(), rng);
    // Integer division rounds down: 256 * 5 / 100 gives 12 sectors.
    const int n = static_cast<int>(sectors.size() * 5 / 100);
    // Four hits per chosen sector, at sector * 0x1000 plus a random offset; sector 3 with offset
    // 0x2A is byte 0x302A. The XOR value lies between 1 and 255, so a hit cannot leave its byte as
    // it was.
    for (int k = 0; k < n; ++k)
        for (int j = 0; j < 4; ++j)
            m.image[static_cast<std::size_t>(sectors[static_cast<std::size_t>(k)]) * 0x1000 +
                    rng() % 0x1000] ^= static_cast<std::uint8_t>(1 + rng() % 255);
    const RunFigures c = Run(board, p, m, changed);

    // Both directions run at once, so the busier one sets the limit. At 10 bits per byte,
    // 1,152,000 bytes take 100 s.
    const double wire = static_cast<double>(std::max(a.bytesIn, a.bytesOut)) * 10 / kRate;
    const double floor = wire + a.eraseBusy;
    std::printf("flash 1 MiB through ISP at %d baud (paced both ways)\n", kRate);
    std::printf("%-34s %9s %9s %9s %9s %7s %s\n", "run", "seconds", "bytes in", "bytes out",
                "floor s", "ratio", "flash == image");
    std::printf("%-34s %9.2f %9llu %9llu %9.2f %7.3f %s\n", "full Auto (erase, write, verify)",
                a.seconds, static_cast<unsigned long long>(a.bytesIn),
                static_cast<unsigned long long>(a.bytesOut), floor, a.seconds / floor,
                a.ok && a.same ? "yes" : "NO");
    // From here on the ratio is against the measured full run, not against the floor.
    std::printf("%-34s %9.2f %9llu %9llu %9s %7.3f %s  (%d of %d skipped)\n",
                "changed only, unchanged", b.seconds, static_cast<unsigned long long>(b.bytesIn),
                static_cast<unsigned long long>(b.bytesOut), "full run", b.seconds / a.seconds,
                b.ok && b.same ? "yes" : "NO", b.skipped, b.compared);
    std::printf("%-34s %9.2f %9llu %9llu %9s %7.3f %s  (%d of %d skipped)\n",
                "changed only, 5% of sectors", c.seconds,
                static_cast<unsigned long long>(c.bytesIn),
                static_cast<unsigned long long>(c.bytesOut), "full run", c.seconds / a.seconds,
                c.ok && c.same ? "yes" : "NO", c.skipped, c.compared);
    std::printf("wire limit of the full run: %.2f s, flash busy erasing: %.2f s\n", wire,
                a.eraseBusy);
    // Success depends on the three results and memory comparisons alone; a slow run does not fail.
    return a.ok && a.same && b.ok && b.same && c.ok && c.same ? 0 : 1;
}
