#pragma once
// IPort over a TCP connection to a serial server (ser2net and the like), for
// boards in a rack reached over the network. Two kinds of name:
//   tcp://HOST:PORT      a raw byte stream; the rate is the server's and
//                        cannot change from here (canChangeRate() is false);
//   rfc2217://HOST:PORT  Telnet with the COM Port Control option, so rates
//                        (and with them the dongle's SPI and I2C modes),
//                        data bits, parity, stop bits and flow control reach
//                        the remote port.
// Stale input. What arrived before open() returned is dropped, as a local
// port clears its input on opening. But a serial server opens its device
// when a connection comes, and forwards what the device held: what the board
// said while nobody was connected (the answer to a line sent just before
// closing) reaches the next connection a moment after it is up. An
// rfc2217:// port asks the server to purge (PURGE-DATA) once it has agreed
// to COM-PORT-OPTION, waits up to kPurgeMs for the answer, and drops what
// came before it. A raw tcp:// link has no way to ask: those bytes can
// arrive after open() has returned, even after the first command went out,
// and then end that command's wait with their old prompt. Use rfc2217://.
//
// The receive event, the write path and closing on a lost connection behave
// as for the local port; every wait is bounded and its message names the
// host and what happened. An rfc2217:// port whose server gives no answer to
// COM-PORT-OPTION (a raw TCP port, most likely) fails to open.
//
// Ownership and threads: owns its socket and belongs to the thread that made
// it (the UI thread).
#include "board/Port.h"
#include "board/Rfc2217Client.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QTcpSocket>

#include <memory>

namespace zu {

class NetPort : public QObject, public IPort {
    Q_OBJECT
  public:
    // Bounds of the waits, in milliseconds.
    static constexpr int kConnectMs = 5000;   // connecting, name look-up included
    static constexpr int kNegotiateMs = 2000; // the server's answer to COM-PORT-OPTION
    static constexpr int kPurgeMs = 300;      // its answer to PURGE-DATA on opening
    static constexpr int kCloseFlushMs = 500; // the last bytes on their way at close
    static constexpr int kLastWordsMs = 1000; // text this recent before a close is quoted

    explicit NetPort(QObject* parent = nullptr);
    ~NetPort() override;

    // True for names this port serves ("tcp://", "rfc2217://").
    static bool handles(const std::string& name);

    void setPortName(const std::string& name) override;
    std::string portName() const override { return m_name; }
    // The port keeps a list index for the core; the rate itself comes with
    // setRate, as the owner resolves a custom rate.
    void setBaudIndex(int index) override { m_baudIndex = index; }
    int baudIndex() const override { return m_baudIndex; }
    void setRate(int rate);
    void setFormat(const PortFormat& format) override;
    PortFormat format() const override { return m_format; }
    bool canChangeRate() const override;

    bool open() override;
    void close() override;
    bool isOpen() const override { return m_open; }

    int write(const char* data, int n) override;
    int read(char* buffer, int max) override;
    int bytesAvailable() const override { return static_cast<int>(m_rx.size()); }
    void clearOutput() override {}
    void clearInput() override;
    std::string errorString() const override { return m_lastError.toStdString(); }

    std::string lostReason() const override { return m_lostReason.toStdString(); }

    // "HOST:PORT", as messages name it.
    QString endpoint() const;
    // The rate the server last acknowledged (rfc2217 only), else 0.
    int acknowledgedRate() const;

  private:
    // open() without its events' failure report.
    bool openLink();
    bool parseName(QString& error);
    void onReadyRead();
    void takeIncoming();
    void onLost(const QString& reason);
    void noteText(const std::string& data);
    QString withLastWords(const QString& reason) const;
    void sendPending();
    void sendSettings();

    QTcpSocket m_socket;
    std::string m_name;
    bool m_telnet = false;
    QString m_host;
    quint16 m_tcpPort = 0;
    int m_baudIndex = 13;
    int m_rate = 115200;
    PortFormat m_format;
    bool m_open = false;
    bool m_opening = false;
    std::unique_ptr<Rfc2217Client> m_client;
    QByteArray m_rx;
    QString m_lastError;
    QString m_lostReason;
    // A loss while write() waits in the socket: handled once the write has
    // returned, since closing then would pull the socket from under it.
    bool m_inWrite = false;
    QString m_lossInWrite;
    // The end of the text received last, and when: the server's own words
    // ("Port already in use") before it closes.
    std::string m_tail;
    QElapsedTimer m_tailAge;
};

} // namespace zu
