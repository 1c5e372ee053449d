/*
 * Plays the prepared write steps on a worker thread and stores the outcome before done() goes out,
 * so a receiver of done() finds result() complete.
 */
#include "gamma/ui/TSendText1.h"

#include "board/Port.h"
#include "board/SendEngine.h"

namespace zu::gamma {

// The engine, port and cancel flag are held by reference and must outlive the thread.
TSendText1::TSendText1(SendEngine& engine, IPort& port, std::vector<GammaStep> steps,
                       std::atomic<bool>& cancel, QObject* parent)
    : QThread(parent), m_engine(engine), m_port(port), m_steps(std::move(steps)), m_cancel(cancel) {
}

void TSendText1::run() {
    m_result = RunWriteSteps(
        m_steps,
        [this](const std::string& line) {
            // An unplugged board ends the write instead of a wait per line.
            return m_port.isOpen() && m_engine.SendCommand(line);
        },
        [](int ms) { QThread::msleep(static_cast<unsigned long>(ms)); }, m_cancel,
        [this](int position) { emit progress(position); });
    emit done();
}

} // namespace zu::gamma
