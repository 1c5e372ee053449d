// The C++ side of the Python module's read benchmark (python_module.py):
// N reads of one register through zu-cli's read (SendCommand and the
// read-back wait, a value once two read-backs agree) on an open link, the
// same calls Board.read makes. Prints the seconds the loop took.
//
//   bench_register_loop PORT [READS=1000]
#include "CliLink.h"
#include "RegisterVerbs.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_register_loop PORT [READS]\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    using namespace zu::cli;
    const int reads = argc > 2 ? std::stoi(argv[2]) : 1000;
    Options o;
    o.verb = Verb::Read;
    o.port = argv[1];
    Link link(std::cerr);
    if (loadSettings(o, link, std::cerr) >= 0 || openPort(o, link, std::cerr) >= 0)
        return 1;
    link.rx.setLineMode(link.project.link.DisplayDebugString != 0);
    link.prompts.holding = true;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < reads; ++i)
        if (!ReadRegister(link, 0x88, 0x10).value)
            return 1;
    const double s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.6f\n", s);
    return 0;
}
