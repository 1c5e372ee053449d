#include "PyBoard.h"

namespace zu::python {

namespace {
constexpr auto kPollEvery = std::chrono::milliseconds(50);      // Ctrl-C checks
constexpr auto kProgressEvery = std::chrono::milliseconds(100); // ten calls a second
} // namespace

PythonSide::PythonSide(py::object progress)
    : m_progress(std::move(progress)), m_lastPoll(Clock::now()) {}

PythonSide::~PythonSide() {
    // Only an error nobody raised is left; the GIL is held here.
    Py_XDECREF(m_type);
    Py_XDECREF(m_value);
    Py_XDECREF(m_trace);
}

void PythonSide::keepError() {
    if (!m_type)
        PyErr_Fetch(&m_type, &m_value, &m_trace);
    else
        PyErr_Clear();
    m_stopped = true;
}

bool PythonSide::stopRequested() {
    if (m_stopped)
        return true;
    const auto now = Clock::now();
    if (now - m_lastPoll < kPollEvery)
        return false;
    m_lastPoll = now;
    py::gil_scoped_acquire gil;
    // Runs Python's signal handlers: Ctrl-C raises KeyboardInterrupt here.
    if (PyErr_CheckSignals() != 0)
        keepError();
    return m_stopped;
}

void PythonSide::progress(std::int64_t done, std::int64_t total) {
    if (m_stopped || m_progress.is_none())
        return;
    const auto now = Clock::now();
    if (done == m_lastDone || (m_lastProgress && now - *m_lastProgress < kProgressEvery))
        return;
    m_lastProgress = now;
    m_lastDone = done;
    py::gil_scoped_acquire gil;
    try {
        m_progress(done, total);
    } catch (py::error_already_set& e) {
        e.restore();
        keepError();
    }
}

void PythonSide::finished(std::int64_t total) {
    if (m_stopped || m_progress.is_none() || m_lastDone == total)
        return;
    // The rate holds for the last call too: it waits out the rest of the
    // interval (under 100 ms) rather than come early.
    if (m_lastProgress) {
        const auto due = *m_lastProgress + kProgressEvery;
        if (Clock::now() < due)
            std::this_thread::sleep_until(due);
    }
    progress(total, total);
}

void PythonSide::rethrow() {
    if (!m_type)
        return;
    PyErr_Restore(m_type, m_value, m_trace);
    m_type = m_value = m_trace = nullptr;
    throw py::error_already_set();
}

} // namespace zu::python
