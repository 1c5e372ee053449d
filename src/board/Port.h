#pragma once
// The serial port as the core sees it. The platform layer implements it over
// QSerialPort; tests implement it with fakes or over a pseudo-terminal.
//
// Threading: a port belongs to the thread that created it (the UI thread).
// Event callbacks run on that thread. Other threads (the gamma write thread
// through SendEngine::SendCommand, the firmware upload thread) may call only
// these, and only while the owner runs events:
// - write(): kept whole and in order with the owner's writes; written at
//   once where writesFromAnyThread(), else handed to the owner, the caller
//   waiting for the result;
// - open(), close(), clearOutput() (SendCommand clears after opening a
//   closed port) and setBaudIndex() (SendCommand's mode directives): handed
//   to the owner, the caller waiting;
// - the reads of state: isOpen(), portName(), baudIndex(), canChangeRate(),
//   writesFromAnyThread(), errorString(), lostReason().
// Every other call (read, bytesAvailable, the format setter, clearInput)
// belongs to the owner's thread. An implementation whose
// calls are not safe from another thread forwards them to the owner, as the
// serial adapter does.
#include <cstddef>
#include <functional>
#include <string>

namespace zu {

enum class Parity { None, Odd, Even, Mark, Space };
enum class StopBits { One, OneAndHalf, Two };
enum class FlowControl { None, Hardware, Software, Custom };

// Data bits, parity, stop bits and flow control: fixed at 8-N-1, no flow
// control, until the user changes them in the port settings dialog.
struct PortFormat {
    int dataBits = 8;
    Parity parity = Parity::None;
    StopBits stopBits = StopBits::One;
    FlowControl flow = FlowControl::None;
};

// The baud-rate list; index 0 is a custom rate.
inline constexpr int kBaudRateCount = 16;
inline constexpr int kBaudRates[kBaudRateCount] = {0,     110,    300,    600,   1200,  2400,
                                                   4800,  9600,   14400,  19200, 38400, 56000,
                                                   57600, 115200, 128000, 256000};
inline constexpr int kBaudIndexSpi = 1; // 110 baud: the dongle's SPI mode
inline constexpr int kBaudIndexI2c = 2; // 300 baud: the dongle's I2C mode

struct PortEvents {
    std::function<void()> afterOpen;   // the port has just opened
    std::function<void()> beforeClose; // the port is about to close
    std::function<void()> rxChar;      // characters are waiting to be read
    std::function<void()> openFailed;  // open() failed; errorString() says why
    std::function<void()> lost;        // the far end hung up; the port is closed
};

class IPort {
  public:
    virtual ~IPort() = default;

    virtual void setPortName(const std::string& name) = 0;
    virtual std::string portName() const = 0;
    // Sets the rate by list index; takes effect at once when open.
    virtual void setBaudIndex(int index) = 0;
    virtual int baudIndex() const = 0;
    virtual void setFormat(const PortFormat& format) = 0;
    virtual PortFormat format() const = 0;

    // Opens the port and discards stale input. False on failure, with the
    // reason in errorString(). Fires afterOpen on success.
    virtual bool open() = 0;
    // Fires beforeClose, then closes. Does nothing when closed.
    virtual void close() = 0;
    virtual bool isOpen() const = 0;

    // Writes n bytes and pushes them towards the line; returns the number of
    // bytes written, or -1 on an error.
    virtual int write(const char* data, int n) = 0;
    // Reads up to max waiting bytes; returns the count (0 when none).
    virtual int read(char* buffer, int max) = 0;
    virtual int bytesAvailable() const = 0;
    virtual void clearOutput() = 0;
    virtual void clearInput() = 0;

    virtual std::string errorString() const = 0;

    // True where write() may also be called from threads other than the
    // owner's: the implementation keeps each write whole and in order with
    // the owner's writes. Elsewhere a worker hands its writes to the owner.
    virtual bool writesFromAnyThread() const { return false; }

    // False where a rate set here cannot reach the line (a raw tcp:// link):
    // flows that switch rates say so and stop before sending.
    virtual bool canChangeRate() const { return true; }

    // What is known of the last loss beyond "hung up": a network server's
    // reason and the text it sent before closing ("the server closed the
    // connection after \"Port already in use\""). Empty when nothing more is
    // known; kept until the port opens again.
    virtual std::string lostReason() const { return {}; }

    void setEvents(PortEvents events) { m_events = std::move(events); }
    const PortEvents& events() const { return m_events; }

  protected:
    PortEvents m_events;
};

} // namespace zu
