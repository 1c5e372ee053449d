#pragma once
// A real ser2net (the Debian package) on loopback, serving one device on two
// ports: telnet(rfc2217) and raw TCP. Started by the test with a generated
// configuration; stopped (or killed mid-operation) by it.
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <QFile>

#include <atomic>
#include <chrono>
#include <csignal>
#include <sys/types.h>

namespace zu::test {

class Ser2net {
  public:
    static QString program() {
        QString p = QStandardPaths::findExecutable("ser2net");
        if (p.isEmpty())
            p = QStandardPaths::findExecutable("ser2net", {"/usr/sbin", "/sbin"});
        return p;
    }

    // Starts serving device on both ports (rawDevice on the raw one when
    // given); false with the reason in error(). ser2net turns a connection
    // away while the device is still held by the last one, so a program that
    // switches between the ports at once serves a device on each.
    // kickOldUser false: a second connection to a port in use is turned away
    // with ser2net's own words, as a server set up that way does.
    bool start(const QString& device, const QString& rawDevice = {}, bool kickOldUser = true) {
        const QString exe = program();
        if (exe.isEmpty()) {
            m_error = "ser2net is not installed";
            return false;
        }
        rfcPort = freePort();
        rawPort = freePort();
        const QString config = m_dir.filePath("ser2net.yaml");
        QFile f(config);
        if (!f.open(QIODevice::WriteOnly))
            return false;
        // "local": a pty has no modem lines to wait for. No character delay:
        // ser2net would otherwise gather bytes for milliseconds before sending.
        const auto connector = [](const QString& d) {
            return "serialdev," + d + ",115200n81,local";
        };
        f.write(QString("connection: &rfc\n"
                        "  accepter: telnet(rfc2217),tcp,127.0.0.1,%1\n"
                        "  connector: %3\n"
                        "  options:\n"
                        "    kickolduser: true\n"
                        "    chardelay: false\n"
                        "connection: &raw\n"
                        "  accepter: tcp,127.0.0.1,%2\n"
                        "  connector: %4\n"
                        "  options:\n"
                        "    kickolduser: %5\n"
                        "    chardelay: false\n")
                    .arg(rfcPort)
                    .arg(rawPort)
                    .arg(connector(device), connector(rawDevice.isEmpty() ? device : rawDevice),
                         kickOldUser ? "true" : "false")
                    .toUtf8());
        f.close();
        // -n: stay in the foreground; -u: no UUCP lock files.
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(exe, {"-n", "-u", "-c", config, "-P", m_dir.filePath("pid")});
        if (!m_process.waitForStarted(5000)) {
            m_error = "ser2net did not start: " + m_process.errorString();
            return false;
        }
        m_pid = m_process.processId();
        // Ready once both ports accept.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
            if (accepts(rfcPort) && accepts(rawPort))
                return true;
            if (m_process.state() == QProcess::NotRunning)
                break;
            m_process.waitForFinished(50);
        }
        m_error = "ser2net did not listen: " + QString::fromUtf8(m_process.readAll());
        stop();
        return false;
    }

    // Kills the server at once, as a rack losing power would. Safe from any
    // thread; stop() then reaps it.
    void kill() {
        if (const qint64 pid = m_pid.load(); pid > 0)
            ::kill(static_cast<pid_t>(pid), SIGKILL);
    }

    void stop() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    ~Ser2net() { stop(); }

    QString error() const { return m_error; }

    quint16 rfcPort = 0;
    quint16 rawPort = 0;

  private:
    static quint16 freePort() {
        QTcpServer s;
        s.listen(QHostAddress::LocalHost, 0);
        return s.serverPort();
    }
    // Listening, seen without connecting: a probe connection would hold the
    // device for a moment and make ser2net turn the test's own connection away.
    static bool accepts(quint16 port) {
        QFile f("/proc/net/tcp");
        if (!f.open(QIODevice::ReadOnly))
            return false;
        const QByteArray local =
            ":" + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
        for (const QByteArray& line : f.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() > 3 && fields[1].endsWith(local) && fields[3] == "0A")
                return true;
        }
        return false;
    }

    QTemporaryDir m_dir;
    QProcess m_process;
    std::atomic<qint64> m_pid{0};
    QString m_error;
};

} // namespace zu::test
