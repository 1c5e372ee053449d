#include "platform/SerialPortAdapter.h"

#include "platform/NetPort.h"

#include <QThread>

#include <cerrno>
#include <chrono>
#include <cstring>

#include <poll.h>
#include <unistd.h>

namespace zu {

SerialPortAdapter::SerialPortAdapter(QObject* parent) : QObject(parent) {
    m_port.setReadBufferSize(10240);
    applyRate();
    applyFormat();
    connect(&m_port, &QSerialPort::readyRead, this, [this] {
        if (m_events.rxChar)
            m_events.rxChar();
    });
    connect(&m_port, &QSerialPort::errorOccurred, this, &SerialPortAdapter::onError);
    connect(&m_port, &QSerialPort::bytesWritten, this, [this] { noteOwnerQueue(); });
}

SerialPortAdapter::~SerialPortAdapter() {
    // No callbacks into a window that is being destroyed.
    m_events = {};
    setDevice(-1);
    if (m_port.isOpen())
        m_port.close();
}

void SerialPortAdapter::setPortName(const std::string& name) {
    // A network link cannot follow a new name while open (a local port keeps
    // its device until reopened, as before).
    const bool network = NetPort::handles(name);
    if (name != m_name && (m_net || network) && isOpen())
        close();
    m_name = name;
    if (network) {
        if (!m_net) {
            m_net = std::make_unique<NetPort>();
            // The network port's events are this adapter's.
            PortEvents forward;
            forward.afterOpen = [this] {
                if (m_events.afterOpen)
                    m_events.afterOpen();
            };
            forward.beforeClose = [this] {
                if (m_events.beforeClose)
                    m_events.beforeClose();
            };
            forward.rxChar = [this] {
                if (m_events.rxChar)
                    m_events.rxChar();
            };
            forward.lost = [this] {
                if (m_events.lost)
                    m_events.lost();
            };
            forward.openFailed = [this] {
                if (m_events.openFailed)
                    m_events.openFailed();
            };
            m_net->setEvents(forward);
        }
        m_net->setPortName(name);
        applyRate();
        applyFormat();
        return;
    }
    m_net.reset();
    m_port.setPortName(QString::fromStdString(name));
}

// The name as given: QSerialPort shortens "/dev/..." paths.
std::string SerialPortAdapter::portName() const { return m_name; }

void SerialPortAdapter::setBaudIndex(int index) {
    if (index < 0 || index >= kBaudRateCount)
        return;
    // A script's mode switch sent through SendCommand on a worker thread:
    // QSerialPort and the network port's socket belong to the owner.
    if (onOtherThread()) {
        QMetaObject::invokeMethod(
            this, [this, index] { setBaudIndex(index); }, Qt::BlockingQueuedConnection);
        return;
    }
    m_baudIndex = index;
    applyRate();
}

void SerialPortAdapter::setCustomRate(int rate) {
    if (rate > 0)
        m_customRate = rate;
    applyRate();
}

void SerialPortAdapter::setFormat(const PortFormat& format) {
    m_format = format;
    applyFormat();
}

void SerialPortAdapter::applyRate() {
    const int rate = m_baudIndex == 0 ? m_customRate : kBaudRates[m_baudIndex];
    if (m_net) {
        m_net->setBaudIndex(m_baudIndex);
        m_net->setRate(rate);
        return;
    }
    // On a pseudo-terminal the rate has no effect and may report failure;
    // neither is fatal.
    m_port.setBaudRate(rate);
}

void SerialPortAdapter::applyFormat() {
    if (m_net) {
        m_net->setFormat(m_format);
        return;
    }
    m_port.setDataBits(static_cast<QSerialPort::DataBits>(m_format.dataBits));
    switch (m_format.parity) {
    case Parity::None: m_port.setParity(QSerialPort::NoParity); break;
    case Parity::Odd: m_port.setParity(QSerialPort::OddParity); break;
    case Parity::Even: m_port.setParity(QSerialPort::EvenParity); break;
    case Parity::Mark: m_port.setParity(QSerialPort::MarkParity); break;
    case Parity::Space: m_port.setParity(QSerialPort::SpaceParity); break;
    }
    switch (m_format.stopBits) {
    case StopBits::One: m_port.setStopBits(QSerialPort::OneStop); break;
    case StopBits::OneAndHalf: m_port.setStopBits(QSerialPort::OneAndHalfStop); break;
    case StopBits::Two: m_port.setStopBits(QSerialPort::TwoStop); break;
    }
    switch (m_format.flow) {
    case FlowControl::Hardware: m_port.setFlowControl(QSerialPort::HardwareControl); break;
    case FlowControl::Software: m_port.setFlowControl(QSerialPort::SoftwareControl); break;
    default: m_port.setFlowControl(QSerialPort::NoFlowControl); break;
    }
}

bool SerialPortAdapter::onOtherThread() const {
    return QThread::currentThread() != thread();
}

bool SerialPortAdapter::open() {
    if (onOtherThread()) {
        bool ok = false;
        QMetaObject::invokeMethod(
            this, [this, &ok] { ok = open(); }, Qt::BlockingQueuedConnection);
        return ok;
    }
    if (m_net)
        return m_net->open(); // its events are this adapter's
    if (m_port.isOpen())
        return true;
    if (m_name.empty()) {
        setError(QStringLiteral("No port name"));
        if (m_events.openFailed)
            m_events.openFailed();
        return false;
    }
    applyRate();
    applyFormat();
    if (!m_port.open(QIODevice::ReadWrite)) {
        QString why = m_port.errorString();
        // A lock held by another program is reported as a permission
        // error too; only a device the user may not open needs the group.
        if (m_port.error() == QSerialPort::PermissionError) {
            if (why.contains(QLatin1String("locking")))
                why += QStringLiteral(" (the port is in use by another program)");
            else // serial devices belong to the dialout group on Debian
                why += QStringLiteral(" (add the user to the dialout group:"
                                      " sudo adduser $USER dialout, then log in again)");
        }
        setError(why);
        m_port.clearError();
        if (m_events.openFailed)
            m_events.openFailed();
        return false;
    }
    // Modem lines are unsupported on a pseudo-terminal; that is not an error.
    if (m_format.flow != FlowControl::Hardware) {
        m_port.setDataTerminalReady(false);
        m_port.setRequestToSend(false);
    }
    m_port.clearError();
    // Opening does not discard stale input.
    m_port.clear(QSerialPort::AllDirections);
    setError({});
    setDevice(static_cast<int>(m_port.handle()));
    if (m_events.afterOpen)
        m_events.afterOpen();
    return true;
}

void SerialPortAdapter::close() {
    if (onOtherThread()) {
        QMetaObject::invokeMethod(this, [this] { close(); }, Qt::BlockingQueuedConnection);
        return;
    }
    if (m_net)
        return m_net->close();
    if (!m_port.isOpen())
        return;
    if (m_events.beforeClose)
        m_events.beforeClose();
    setDevice(-1);
    m_port.close();
}

bool SerialPortAdapter::isOpen() const { return m_net ? m_net->isOpen() : m_port.isOpen(); }

bool SerialPortAdapter::canChangeRate() const { return !m_net || m_net->canChangeRate(); }

std::string SerialPortAdapter::lostReason() const {
    return m_net ? m_net->lostReason() : std::string();
}

int SerialPortAdapter::write(const char* data, int n) {
    if (onOtherThread()) {
        if (const int direct = writeDirect(data, n); direct != kNotDirect)
            return direct;
        int r = -1;
        QMetaObject::invokeMethod(
            this, [this, data, n, &r] { r = write(data, n); }, Qt::BlockingQueuedConnection);
        return r;
    }
    if (m_net)
        return m_net->write(data, n);
    // Held while QSerialPort writes, so that a direct write from another
    // thread neither cuts into this one nor overtakes it.
    std::lock_guard lock(m_writeMutex);
    if (!m_port.isOpen())
        return -1;
    const qint64 written = m_port.write(data, n);
    if (written < 0) {
        m_lastError = m_port.errorString();
        return -1;
    }
    // Push the bytes to the line now; wait only when the system's buffer is
    // full, up to the write time-out.
    m_port.flush();
    if (m_port.bytesToWrite() > 0 && !m_port.waitForBytesWritten(writeTimeoutMs(n))) {
        if (m_port.bytesToWrite() > 0) {
            m_ownerQueued = true;
            m_lastError = QStringLiteral("Write time-out");
            return -1;
        }
    }
    m_ownerQueued = m_port.isOpen() && m_port.bytesToWrite() > 0;
    return static_cast<int>(written);
}

int SerialPortAdapter::writeDirect(const char* data, int n) {
    // Never waits for the lock: its holder may be the owner thread, which
    // may in turn be waiting for this thread while it runs events.
    std::unique_lock lock(m_writeMutex, std::try_to_lock);
    if (!lock.owns_lock() || m_deviceFd < 0 || m_ownerQueued)
        return kNotDirect;
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(writeTimeoutMs(n));
    int done = 0;
    while (done < n) {
        const ssize_t w = ::write(m_deviceFd, data + done, static_cast<std::size_t>(n - done));
        if (w > 0) {
            done += static_cast<int>(w);
            continue;
        }
        if (w < 0 && errno == EINTR)
            continue;
        if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            m_lastError = QString::fromLocal8Bit(std::strerror(errno));
            return -1;
        }
        // The system's buffer is full: wait for room, up to the time-out.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            m_lastError = QStringLiteral("Write time-out");
            return -1;
        }
        pollfd p{m_deviceFd, POLLOUT, 0};
        ::poll(&p, 1, static_cast<int>(left.count()));
    }
    return n;
}

void SerialPortAdapter::setDevice(int fd) {
    std::lock_guard lock(m_writeMutex);
    m_deviceFd = fd;
    m_ownerQueued = false;
}

void SerialPortAdapter::noteOwnerQueue() {
    std::lock_guard lock(m_writeMutex);
    m_ownerQueued = m_port.isOpen() && m_port.bytesToWrite() > 0;
}

void SerialPortAdapter::setError(const QString& text) {
    std::lock_guard lock(m_writeMutex);
    m_lastError = text;
}

int SerialPortAdapter::read(char* buffer, int max) {
    if (m_net)
        return m_net->read(buffer, max);
    if (!m_port.isOpen())
        return 0;
    const qint64 n = m_port.read(buffer, max);
    return n < 0 ? 0 : static_cast<int>(n);
}

int SerialPortAdapter::bytesAvailable() const {
    if (m_net)
        return m_net->bytesAvailable();
    return m_port.isOpen() ? static_cast<int>(m_port.bytesAvailable()) : 0;
}

void SerialPortAdapter::clearOutput() {
    // SendCommand on a worker thread clears after opening a closed port.
    if (onOtherThread()) {
        QMetaObject::invokeMethod(this, [this] { clearOutput(); }, Qt::BlockingQueuedConnection);
        return;
    }
    if (m_net)
        return m_net->clearOutput();
    // Only bytes stuck in our own buffer after a failed write are stale.
    // Flushing the system's queue as well would throw away characters sent
    // a moment ago that are still on their way (typed keys, raw lines).
    if (m_port.isOpen() && m_port.bytesToWrite() > 0)
        m_port.clear(QSerialPort::Output);
    noteOwnerQueue();
}

void SerialPortAdapter::clearInput() {
    if (m_net)
        return m_net->clearInput();
    if (m_port.isOpen())
        m_port.clear(QSerialPort::Input);
}

std::string SerialPortAdapter::errorString() const {
    if (m_net)
        return m_net->errorString();
    std::lock_guard lock(m_writeMutex);
    return m_lastError.toStdString();
}

void SerialPortAdapter::onError(QSerialPort::SerialPortError error) {
    switch (error) {
    case QSerialPort::ReadError:
    case QSerialPort::ResourceError:
        // The far end hung up. Qt 6.4 repeats this error at full CPU on a
        // pseudo-terminal unless the port is closed.
        setError(m_port.errorString());
        m_port.clearError();
        // What arrived before the hang-up (a receiver's last ACK) still
        // reaches the application.
        if (m_port.bytesAvailable() > 0 && m_events.rxChar)
            m_events.rxChar();
        if (m_port.isOpen()) {
            close();
            if (m_events.lost)
                m_events.lost();
        }
        break;
    case QSerialPort::WriteError:
        setError(m_port.errorString());
        break;
    default:
        break;
    }
}

} // namespace zu
