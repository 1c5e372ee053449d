// zu-cli: the command-line front end over the core, for automation at the
// bench and in test racks.
#include "CliOptions.h"
#include "CliRunner.h"
#include "board/Numbers.h"

#include <QCoreApplication>

#include <atomic>
#include <csignal>
#include <iostream>
#include <unistd.h>

namespace {

std::atomic<int> g_interrupt{0};

// The first SIGINT or SIGTERM asks the transfer to end the way its protocol
// allows; a second one, when that hangs, ends the program at once.
extern "C" void OnInterrupt(int signal) {
    if (g_interrupt.exchange(signal) != 0) {
        std::signal(signal, SIG_DFL);
        std::raise(signal);
    }
}

} // namespace

int main(int argc, char** argv) {
    using namespace zu::cli;
    std::signal(SIGPIPE, SIG_IGN);
    Options options;
    std::string error;
    if (!ParseOptions(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
        std::cerr << "zu-cli: " << error << '\n' << UsageText(options.verb);
        return kExitUsage;
    }
    QCoreApplication app(argc, argv);
    // The application object switched the C library to the user's locale.
    zu::UseCNumbers();
    RunEnvironment env;
    env.out = &std::cout;
    env.err = &std::cerr;
    env.progress = ::isatty(STDERR_FILENO) != 0;
    if (HandlesInterrupt(options)) {
        env.interrupt = &g_interrupt;
        struct sigaction sa {};
        sa.sa_handler = OnInterrupt;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGINT, &sa, nullptr);
        sigaction(SIGTERM, &sa, nullptr);
    }
    return Run(options, env);
}
