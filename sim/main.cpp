// zu-board-sim: the board's command monitor on a pseudo-terminal.
#include "sim/Options.h"
#include "sim/PtyServer.h"

#include <csignal>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    using namespace zu::sim;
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

    PtyServer server(opts.server);
    if (!opts.quiet)
        server.setLogger([](std::string_view text) {
            std::fprintf(stderr, "zu-board-sim: %.*s\n", static_cast<int>(text.size()),
                         text.data());
        });
    if (!server.start()) {
        std::fprintf(stderr, "zu-board-sim: %s\n", server.errorString().c_str());
        return 1;
    }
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
    return 0;
}
