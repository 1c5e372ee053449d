#include "platform/NetPort.h"

#include "platform/TcpLiveness.h"

#include <QDeadlineTimer>
#include <QUrl>

#include <algorithm>
#include <cstring>

namespace zu {

namespace {

constexpr const char* kTcpScheme = "tcp://";
constexpr const char* kTelnetScheme = "rfc2217://";

bool startsWith(const std::string& s, const char* prefix) {
    return s.rfind(prefix, 0) == 0;
}

unsigned char flowCode(FlowControl flow) {
    switch (flow) {
    case FlowControl::Hardware:
        return telnet::kControlHardware;
    case FlowControl::Software:
        return telnet::kControlXonXoff;
    default:
        return telnet::kControlNoFlow;
    }
}

} // namespace

NetPort::NetPort(QObject* parent) : QObject(parent) {
    connect(&m_socket, &QTcpSocket::readyRead, this, &NetPort::onReadyRead);
    connect(&m_socket, &QTcpSocket::disconnected, this,
            [this] { onLost(QStringLiteral("the server closed the connection")); });
    connect(&m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
        // One wording for a close, whichever signal tells of it first.
        onLost(e == QAbstractSocket::RemoteHostClosedError
                   ? QStringLiteral("the server closed the connection")
                   : m_socket.errorString());
    });
}

NetPort::~NetPort() {
    m_events = {};
    m_socket.disconnect(this);
    m_socket.abort();
}

bool NetPort::handles(const std::string& name) {
    return startsWith(name, kTcpScheme) || startsWith(name, kTelnetScheme);
}

void NetPort::setPortName(const std::string& name) {
    m_name = name;
    m_telnet = startsWith(name, kTelnetScheme);
}

QString NetPort::endpoint() const {
    const QString host = m_host.contains(':') ? '[' + m_host + ']' : m_host;
    return host + ':' + QString::number(m_tcpPort);
}

bool NetPort::parseName(QString& error) {
    m_telnet = startsWith(m_name, kTelnetScheme);
    const QUrl url(QString::fromStdString(m_name), QUrl::StrictMode);
    const int port = url.port(-1);
    const QString path = url.path();
    if (!handles(m_name) || !url.isValid() || url.host().isEmpty() || port < 1 || port > 65535 ||
        !(path.isEmpty() || path == "/") || url.hasQuery() || url.hasFragment() ||
        !url.userInfo().isEmpty()) {
        error = QStringLiteral("Bad network port %1: use tcp://HOST:PORT or rfc2217://HOST:PORT")
                    .arg(QString::fromStdString(m_name));
        return false;
    }
    m_host = url.host();
    m_tcpPort = static_cast<quint16>(port);
    return true;
}

void NetPort::setRate(int rate) {
    if (rate <= 0)
        return;
    m_rate = rate;
    if (m_open && m_client) {
        m_client->setBaudRate(static_cast<std::uint32_t>(rate));
        sendPending();
    }
}

void NetPort::setFormat(const PortFormat& format) {
    m_format = format;
    if (m_open && m_client) {
        sendSettings();
        sendPending();
    }
}

bool NetPort::canChangeRate() const {
    // A raw stream has no way to ask; an rfc2217:// port is taken at its
    // word until its server has answered.
    if (!m_telnet)
        return false;
    return !m_open || (m_client && m_client->comPortAgreed());
}

// Everything but the rate, which setRate sends on its own.
void NetPort::sendSettings() {
    m_client->setDataSize(m_format.dataBits);
    m_client->setParity(m_format.parity);
    m_client->setStopSize(m_format.stopBits);
    m_client->setControl(flowCode(m_format.flow));
    // As on the local port, DTR and RTS are held low without hardware flow
    // control. A server without modem lines never acknowledges these.
    if (m_format.flow != FlowControl::Hardware) {
        m_client->setControl(telnet::kControlDtrOff);
        m_client->setControl(telnet::kControlRtsOff);
    }
}

void NetPort::sendPending() {
    if (m_client && m_client->hasOutput()) {
        const std::string out = m_client->takeOutput();
        m_socket.write(out.data(), static_cast<qint64>(out.size()));
        m_socket.flush(); // a rate change leaves now, not at the next event
    }
}

bool NetPort::open() {
    if (m_open)
        return true;
    if (openLink())
        return true;
    if (m_events.openFailed)
        m_events.openFailed();
    return false;
}

bool NetPort::openLink() {
    QString error;
    if (!parseName(error)) {
        m_lastError = error;
        return false;
    }
    m_opening = true;
    m_rx.clear();
    m_tail.clear();
    m_lossInWrite.clear();
    m_client.reset();
    m_socket.abort();
    m_socket.setReadBufferSize(0);
    m_socket.connectToHost(m_host, m_tcpPort);
    if (!m_socket.waitForConnected(kConnectMs)) {
        const bool timedOut = m_socket.error() == QAbstractSocket::SocketTimeoutError ||
                              m_socket.state() != QAbstractSocket::UnconnectedState;
        m_lastError =
            QStringLiteral("Cannot connect to %1: %2")
                .arg(endpoint(),
                     timedOut ? QStringLiteral("no answer within %1 s").arg(kConnectMs / 1000)
                              : m_socket.errorString());
        m_socket.abort();
        m_opening = false;
        return false;
    }
    // Monitor lines are short and wait for their echo: no Nagle delay.
    m_socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_socket.setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    BoundDeadConnection(m_socket.socketDescriptor());

    if (m_telnet) {
        m_client = std::make_unique<Rfc2217Client>();
        m_client->start();
        m_client->setBaudRate(static_cast<std::uint32_t>(m_rate));
        sendSettings();
        sendPending();
        // Wait for the answer to COM-PORT-OPTION only, and only so long: the
        // data of the board is what matters, and some servers never answer.
        const QDeadlineTimer deadline(kNegotiateMs);
        while (!m_client->negotiated() && m_socket.state() == QAbstractSocket::ConnectedState &&
               !deadline.hasExpired())
            m_socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
        QString failure;
        if (m_socket.state() != QAbstractSocket::ConnectedState)
            failure = QStringLiteral("Cannot connect to %1: %2")
                          .arg(endpoint(),
                               withLastWords(QStringLiteral("the server closed the connection")));
        else if (!m_client->negotiated())
            // Whatever is there does not speak RFC 2217; the board's data
            // must not follow the negotiation into it.
            failure =
                QStringLiteral("no RFC 2217 answer from %1 (is it a raw TCP port? use tcp://)")
                    .arg(endpoint());
        if (failure.isEmpty() && m_client->purgeReceived()) {
            // What the board sent while nobody was connected may still wait
            // at the server (in its buffers or the device's). Asked to drop
            // it, the server answers once it has; what came before the
            // answer is dropped with it. A server that does not answer
            // leaves it at that: the wait is short.
            sendPending();
            const QDeadlineTimer purgeDeadline(kPurgeMs);
            while (m_client->purgePending() &&
                   m_socket.state() == QAbstractSocket::ConnectedState &&
                   !purgeDeadline.hasExpired())
                m_socket.waitForReadyRead(static_cast<int>(purgeDeadline.remainingTime()));
            if (m_socket.state() != QAbstractSocket::ConnectedState)
                failure =
                    QStringLiteral("Cannot connect to %1: %2")
                        .arg(endpoint(),
                             withLastWords(QStringLiteral("the server closed the connection")));
        }
        if (!failure.isEmpty()) {
            m_lastError = failure;
            m_socket.abort();
            m_client.reset();
            m_opening = false;
            return false;
        }
    }
    m_opening = false;
    m_open = true;
    m_lastError.clear();
    m_lostReason.clear();
    // As on the local port, what arrived before opening is stale.
    m_rx.clear();
    if (m_events.afterOpen)
        m_events.afterOpen();
    return true;
}

void NetPort::close() {
    if (!m_open)
        return;
    if (m_events.beforeClose)
        m_events.beforeClose();
    m_open = false;
    // What was asked last (a rate change on the way out, the last line) must
    // reach the server before the connection goes: abort() would drop what
    // the socket still holds, and closing over unread input resets the
    // connection, which can drop what the system still holds.
    if (m_socket.state() == QAbstractSocket::ConnectedState) {
        sendPending();
        if (m_socket.bytesToWrite() > 0)
            m_socket.waitForBytesWritten(kCloseFlushMs);
        m_socket.readAll();
        m_socket.disconnectFromHost();
    }
    m_socket.abort();
    m_client.reset();
    m_rx.clear();
}

void NetPort::onLost(const QString& reason) {
    if (m_opening || !m_open)
        return;
    if (m_inWrite) {
        if (m_lossInWrite.isEmpty())
            m_lossInWrite = reason;
        return;
    }
    // The server's last words may still wait in the socket.
    takeIncoming();
    m_lostReason = withLastWords(reason);
    m_lastError = QStringLiteral("Connection to %1 lost: %2").arg(endpoint(), m_lostReason);
    close();
    if (m_events.lost)
        m_events.lost();
}

void NetPort::noteText(const std::string& data) {
    m_tail += data;
    constexpr std::size_t kKeep = 240;
    if (m_tail.size() > kKeep)
        m_tail.erase(0, m_tail.size() - kKeep);
    m_tailAge.start();
}

// The reason, with the last line of text the server sent just before, such
// as ser2net's "Port already in use".
QString NetPort::withLastWords(const QString& reason) const {
    if (m_tail.empty() || !m_tailAge.isValid() || m_tailAge.elapsed() > kLastWordsMs)
        return reason;
    std::string line = m_tail;
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.pop_back();
    if (const auto end = line.find_last_of("\r\n"); end != std::string::npos)
        line.erase(0, end + 1);
    std::string shown;
    for (char c : line)
        if (c >= 0x20 && c < 0x7F)
            shown += c;
    while (!shown.empty() && shown.back() == ' ')
        shown.pop_back();
    shown.erase(0, std::min(shown.find_first_not_of(' '), shown.size()));
    if (shown.empty())
        return reason;
    if (shown.size() > 80)
        shown = shown.substr(0, 77) + "...";
    return reason + QStringLiteral(" after \"%1\"").arg(QString::fromStdString(shown));
}

void NetPort::onReadyRead() {
    takeIncoming();
    if (m_open && !m_opening && !m_rx.isEmpty() && m_events.rxChar)
        m_events.rxChar();
}

// Moves what the socket holds into the receive buffer, answering the
// server's negotiation on the way.
void NetPort::takeIncoming() {
    if (!m_socket.isOpen())
        return;
    const QByteArray bytes = m_socket.readAll();
    if (bytes.isEmpty())
        return;
    if (m_client) {
        m_client->receive(std::string_view(bytes.constData(), bytes.size()));
        const std::string data = m_client->takeData();
        m_rx.append(data.data(), static_cast<qsizetype>(data.size()));
        noteText(data);
        if (m_socket.state() == QAbstractSocket::ConnectedState)
            sendPending();
    } else {
        m_rx.append(bytes);
        noteText(bytes.toStdString());
    }
}

int NetPort::write(const char* data, int n) {
    if (!m_open)
        return -1;
    if (n <= 0)
        return 0;
    const std::string_view raw(data, static_cast<std::size_t>(n));
    const std::string wire = m_client ? m_client->encode(raw) : std::string(raw);
    // A loss noticed while the socket works for this write is handled once
    // the socket has returned.
    m_inWrite = true;
    bool failed = false;
    if (m_socket.write(wire.data(), static_cast<qint64>(wire.size())) < 0) {
        m_lastError =
            QStringLiteral("Cannot send to %1: %2").arg(endpoint(), m_socket.errorString());
        failed = true;
    } else {
        // Push the bytes out now; wait only when the system's buffer is
        // full, up to the same time-out as the local port.
        m_socket.flush();
        if (m_socket.bytesToWrite() > 0 && !m_socket.waitForBytesWritten(10 * n + 100) &&
            m_socket.bytesToWrite() > 0) {
            m_lastError = QStringLiteral("Write time-out on %1").arg(endpoint());
            failed = true;
        }
    }
    m_inWrite = false;
    if (!m_lossInWrite.isEmpty()) {
        const QString reason = m_lossInWrite;
        m_lossInWrite.clear();
        onLost(reason);
        return -1;
    }
    return m_open && !failed ? n : -1;
}

int NetPort::read(char* buffer, int max) {
    const int n = std::min(max, static_cast<int>(m_rx.size()));
    if (n <= 0)
        return 0;
    std::memcpy(buffer, m_rx.constData(), static_cast<std::size_t>(n));
    m_rx.remove(0, n);
    return n;
}

void NetPort::clearInput() {
    if (!m_open)
        return;
    // Answers to the negotiation still count; only the board's data goes.
    takeIncoming();
    m_rx.clear();
}

int NetPort::acknowledgedRate() const {
    if (!m_client || !m_client->acknowledgedBaudRate())
        return 0;
    return static_cast<int>(*m_client->acknowledgedBaudRate());
}

} // namespace zu
