// Register round trips over the network, side by side in one run: the engine
// through rfc2217:// and ser2net, a minimal blocking raw-TCP client through
// the same ser2net (the floor of the network path), and the engine on the
// local pty. Each talks to its own emulated board of the same kind.
#include "BenchCommon.h"
#include "EngineRig.h"
#include "Ser2net.h"
#include "board/RegisterCommands.h"
#include "sim/PtyServer.h"

#include <QCoreApplication>
#include <QTcpSocket>

#include <cstdio>
#include <string>
#include <vector>

using namespace zu;
using namespace zu::bench;

namespace {

// Writes each read line and blocks until the prompt, over a raw TCP socket.
double rawTcpRun(quint16 port, int n) {
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, port);
    if (!s.waitForConnected(5000))
        return -1;
    s.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    std::string tail;
    const auto t0 = Clock::now();
    for (int i = 0; i < n; ++i) {
        const std::string line = ReadCommandLine(0x88, i & 0xFF);
        s.write(line.data(), qint64(line.size()));
        s.flush();
        tail.clear();
        while (tail.size() < 2 || tail.compare(tail.size() - 2, 2, "]>") != 0) {
            if (!s.waitForReadyRead(5000))
                return -1;
            tail += s.readAll().toStdString();
        }
    }
    return seconds(t0, Clock::now());
}

// Reads through SendCommand; the read-back lands in the ring.
double engineRun(const std::string& name, int n, int* failures) {
    EngineRig rig(name);
    if (!rig.isOpen())
        return -1;
    rig.rx.setLineMode(true);
    *failures = 0;
    const auto t0 = Clock::now();
    for (int i = 0; i < n; ++i)
        if (!I2CReadByte(rig.engine, 0x88, i & 0xFF)) {
            if (!*failures)
                std::fprintf(stderr, "%s: read %d failed: %s\n", name.c_str(), i,
                             rig.port.errorString().c_str());
            ++*failures;
        }
    return seconds(t0, Clock::now());
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;

    sim::PtyServer netBoard, rawBoard, localBoard;
    if (!netBoard.start() || !rawBoard.start() || !localBoard.start()) {
        std::fprintf(stderr, "cannot start the emulator\n");
        return 1;
    }
    test::Ser2net server;
    if (!server.start(QString::fromStdString(netBoard.slavePath()),
                      QString::fromStdString(rawBoard.slavePath()))) {
        std::fprintf(stderr, "%s\n", server.error().toStdString().c_str());
        return 1;
    }
    const std::string rfc = "rfc2217://127.0.0.1:" + std::to_string(server.rfcPort);
    const std::string tcp = "tcp://127.0.0.1:" + std::to_string(server.rawPort);

    int failures = 0, total = 0;
    rawTcpRun(server.rawPort, 20); // warm-up
    engineRun(rfc, 20, &failures);
    // Rounds alternate so that all three see the same machine load.
    std::vector<double> raw, net, netRaw, local;
    for (int r = 0; r < rounds; ++r) {
        raw.push_back(rawTcpRun(server.rawPort, n));
        net.push_back(engineRun(rfc, n, &failures));
        total += failures;
        netRaw.push_back(engineRun(tcp, n, &failures));
        total += failures;
        local.push_back(engineRun(localBoard.slavePath(), n, &failures));
        total += failures;
    }
    const double floorRaw = median(raw), viaRfc = median(net), viaTcp = median(netRaw),
                 viaPty = median(local);
    std::printf("register round trip over ser2net, %d reads, median of %d rounds\n", n, rounds);
    std::printf("  raw TCP minimal client:     %8.1f ms  %6.1f us/read\n", floorRaw * 1e3,
                floorRaw * 1e6 / n);
    std::printf("  engine over rfc2217://:     %8.1f ms  %6.1f us/read\n", viaRfc * 1e3,
                viaRfc * 1e6 / n);
    std::printf("  engine over tcp://:         %8.1f ms  %6.1f us/read\n", viaTcp * 1e3,
                viaTcp * 1e6 / n);
    std::printf("  engine on the local pty:    %8.1f ms  %6.1f us/read\n", viaPty * 1e3,
                viaPty * 1e6 / n);
    std::printf("  failed reads:               %8d\n", total);
    std::printf("  rfc2217 / raw TCP client:   %8.2f  (goal <= 1.5)\n", viaRfc / floorRaw);
    std::printf("  rfc2217 / local pty:        %8.2f  (goal <= 3)\n", viaRfc / viaPty);
    server.stop();
    netBoard.stop();
    rawBoard.stop();
    localBoard.stop();
    return total == 0 && floorRaw > 0 && viaRfc > 0 ? 0 : 1;
}
