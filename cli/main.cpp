// zu-cli: the command-line front end over the core, for automation at the
// bench and in test racks.
#include "CliOptions.h"
#include "CliRunner.h"

#include <QCoreApplication>

#include <csignal>
#include <iostream>
#include <unistd.h>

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
    RunEnvironment env;
    env.out = &std::cout;
    env.err = &std::cerr;
    env.progress = ::isatty(STDERR_FILENO) != 0;
    return Run(options, env);
}
