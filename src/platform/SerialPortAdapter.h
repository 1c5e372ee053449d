#pragma once
// The port the application opens by name. A device name goes to QSerialPort;
// "tcp://HOST:PORT" and "rfc2217://HOST:PORT" go to a NetPort (see NetPort.h),
// which this adapter forwards to.
//
// IPort over QSerialPort, with the link's fixed settings: 8-N-1, no flow
// control, DTR and RTS held low, a 10240-byte receive buffer and a write
// time-out of 10 ms per byte plus 100 ms.
//
// Ownership and threads: the adapter owns its QSerialPort and belongs to the
// thread that created it (the UI thread); QSerialPort is not thread-safe.
// open(), close(), clearOutput() and setBaudIndex() called on another thread
// run on the owner thread by a blocking queued call, so the owner thread must
// never wait for that thread without running events. write() on another thread (the upload thread's
// XMODEM blocks, the gamma write thread's SendCommand) goes straight to the
// local device when it can have the write lock at once and no write of the
// owner is still queued in QSerialPort; otherwise, and for network ports, it
// runs on the owner thread by a blocking queued call as well. The write lock
// keeps writes whole and in order and the device open while one runs; a
// thread other than the owner never blocks on it.
#include "board/Port.h"

#include <QObject>
#include <QSerialPort>

#include <memory>
#include <mutex>

namespace zu {

class NetPort;

class SerialPortAdapter : public QObject, public IPort {
    Q_OBJECT
public:
    explicit SerialPortAdapter(QObject* parent = nullptr);
    ~SerialPortAdapter() override;

    void setPortName(const std::string& name) override;
    std::string portName() const override;
    void setBaudIndex(int index) override;
    int baudIndex() const override { return m_baudIndex; }
    void setFormat(const PortFormat& format) override;
    PortFormat format() const override { return m_format; }
    // The rate used for list index 0.
    void setCustomRate(int rate);
    int customRate() const { return m_customRate; }

    bool open() override;
    void close() override;
    bool isOpen() const override;

    int write(const char* data, int n) override;
    int read(char* buffer, int max) override;
    int bytesAvailable() const override;
    void clearOutput() override;
    void clearInput() override;
    std::string errorString() const override;
    bool canChangeRate() const override;
    std::string lostReason() const override;
    bool writesFromAnyThread() const override { return true; }

    QSerialPort& serialPort() { return m_port; }
    // The network port in use for a tcp:// or rfc2217:// name, else null.
    NetPort* netPort() const { return m_net.get(); }

private:
    bool onOtherThread() const;
    // A write from another thread straight to the device; kNotDirect when it
    // must go to the owner thread instead.
    int writeDirect(const char* data, int n);
    static constexpr int kNotDirect = -2;
    void setDevice(int fd);
    void noteOwnerQueue();
    void setError(const QString& text);
    // Write time-out: 10 ms per byte plus 100 ms.
    static int writeTimeoutMs(int n) { return 10 * n + 100; }
    void applyRate();
    void applyFormat();
    void onError(QSerialPort::SerialPortError error);

    QSerialPort m_port;
    std::string m_name;
    int m_baudIndex = 13;
    int m_customRate = 115200;
    PortFormat m_format;
    std::unique_ptr<NetPort> m_net;
    // Recursive: an owner write can come back into the adapter from the
    // signals QSerialPort emits while it waits (received bytes, errors).
    mutable std::recursive_mutex m_writeMutex;
    // Guarded by m_writeMutex:
    QString m_lastError;
    int m_deviceFd = -1;        // the open local device, else -1
    bool m_ownerQueued = false; // bytes of an owner write wait in QSerialPort
};

} // namespace zu
