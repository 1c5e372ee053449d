// zu-board-sim: the board's command monitor on a pseudo-terminal.
#include "board/AtomicFile.h"
#include "board/Numbers.h"
#include "sim/Options.h"
#include "sim/PtyServer.h"

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    using namespace zu::sim;
    // No application object here switches the locale, but the options and
    // the log must read "0.5" even if a library ever does.
    zu::UseCNumbers();
    ProgramOptions opts;
    std::string error;
    if (!ParseProgramOptions(std::vector<std::string>(argv + 1, argv + argc), opts, error)) {
        std::fprintf(stderr, "zu-board-sim: %s\n%s", error.c_str(), UsageText().c_str());
        return 2;
    }
    if (opts.help) {
        std::fputs(UsageText().c_str(), stdout);
        return 0;
    }

    // Signals are taken synchronously below; block them before the server
    // thread starts so that it inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    std::vector<std::uint8_t> flashStart;
    if (!opts.flashLoadPath.empty()) {
        std::FILE* f = std::fopen(opts.flashLoadPath.c_str(), "rb");
        if (!f) {
            std::fprintf(stderr, "zu-board-sim: cannot read %s\n", opts.flashLoadPath.c_str());
            return 1;
        }
        std::uint8_t buf[65536];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
            flashStart.insert(flashStart.end(), buf, buf + n);
        std::fclose(f);
    }

    PtyServer server(opts.server);
    std::FILE* log = nullptr;
    if (!opts.logFile.empty() && !(log = std::fopen(opts.logFile.c_str(), "w"))) {
        std::fprintf(stderr, "zu-board-sim: cannot write %s\n", opts.logFile.c_str());
        return 1;
    }
    const bool quiet = opts.quiet;
    server.setLogger([quiet, log](std::string_view text) {
        if (!quiet)
            std::fprintf(stderr, "zu-board-sim: %.*s\n", static_cast<int>(text.size()),
                         text.data());
        // The log file holds the lines executed, one per line, as received.
        constexpr std::string_view kLine = "line: ";
        if (log && text.substr(0, kLine.size()) == kLine) {
            const std::string_view line = text.substr(kLine.size());
            std::fprintf(log, "%.*s\n", static_cast<int>(line.size()), line.data());
            std::fflush(log);
        }
    });
    if (!server.start()) {
        std::fprintf(stderr, "zu-board-sim: %s\n", server.errorString().c_str());
        return 1;
    }
    server.withMonitor([&](BoardMonitor& m) {
        for (const auto& [at, value] : opts.preset)
            m.setReg(at.device, at.page, at.index, value);
        m.flash().load(flashStart);
        return 0;
    });
    std::printf("zu-board-sim: serving on %s\n", server.slavePath().c_str());
    std::fflush(stdout);
    if (!opts.quiet && !opts.server.linkPath.empty())
        std::fprintf(stderr, "zu-board-sim: link %s\n", opts.server.linkPath.c_str());

    // Wake now and then to notice a hang-up, which ends the run as well.
    const struct timespec tick { 0, 200'000'000 };
    for (;;) {
        if (sigtimedwait(&stopSignals, nullptr, &tick) > 0)
            break;
        if (server.stats().hungUp)
            break;
    }
    server.stop(); // also removes the link
    if (log)
        std::fclose(log);
    // Both files go through a temporary file beside them, so a reader never
    // sees half a file and an old one survives a failed write.
    if (!opts.dumpFile.empty()) {
        const std::string text =
            server.withMonitor([&](BoardMonitor& m) { return DumpText(opts.server.monitor, m); });
        std::string why;
        if (!zu::WriteFileAtomic(opts.dumpFile, text, &why)) {
            std::fprintf(stderr, "zu-board-sim: cannot write %s: %s\n", opts.dumpFile.c_str(),
                         why.c_str());
            return 1;
        }
    }
    if (!opts.firmwareDumpPath.empty()) {
        const auto firmware =
            server.withMonitor([](BoardMonitor& m) { return m.boot().firmware(); });
        std::string why;
        if (!zu::WriteFileAtomic(opts.firmwareDumpPath,
                                 std::string_view(reinterpret_cast<const char*>(firmware.data()),
                                                  firmware.size()),
                                 &why)) {
            std::fprintf(stderr, "zu-board-sim: cannot write %s: %s\n",
                         opts.firmwareDumpPath.c_str(), why.c_str());
            return 1;
        }
    }
    if (!opts.flashDumpPath.empty()) {
        const auto memory = server.withMonitor([](BoardMonitor& m) { return m.flash().memory(); });
        std::string why;
        if (!zu::WriteFileAtomic(opts.flashDumpPath,
                                 std::string_view(reinterpret_cast<const char*>(memory.data()),
                                                  memory.size()),
                                 &why)) {
            std::fprintf(stderr, "zu-board-sim: cannot write %s: %s\n",
                         opts.flashDumpPath.c_str(), why.c_str());
            return 1;
        }
    }
    if (opts.gammaDump)
        server.withMonitor([](BoardMonitor& m) {
            if (const GammaRam* g = m.gamma())
                std::fputs(g->dump().c_str(), stdout);
        });
    return 0;
}
