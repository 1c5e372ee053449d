/*
 * Turns register accesses into the monitor's text commands and, in the I2C functions, passes the
 * finished line to SendEngine::SendCommand. The line builders touch no port and share one
 * formatter, so their output depends on the arguments alone. The sending functions return the
 * engine's result unchanged; true can also mean that simulation mode or a running transfer kept
 * the line from being sent. A register's value never comes back through that result.
 */
#include "board/RegisterCommands.h"

#include "board/SendEngine.h"

#include <cstdio>
#include <initializer_list>

namespace zu {

namespace {

// "<op> %02x %02x ...\r": callers pass 0..255, so each field is two digits.
std::string commandLine(char op, std::initializer_list<int> fields) {
    std::string line(1, op);
    char buf[16];
    for (int f : fields) {
        // Two digits is a minimum, not a limit: 5 gives " 05", while 0x123 would give " 123".
        std::snprintf(buf, sizeof buf, " %02x", static_cast<unsigned>(f));
        line += buf;
    }
    // The CR makes SendEngine::sendLine wait for the prompt; without it the call would return
    // before any answer.
    line += '\r';
    return line;
}

} // namespace

std::string ReadCommandLine(int device, int index) {
    return commandLine('(', {device, index});
}

std::string RangeReadCommandLine(int device, int first, int last) {
    return commandLine('&', {device, first, last});
}

std::string WriteCommandLine(int device, int index, int value) {
    return commandLine(')', {device, index, value});
}

std::string BitsCommandLine(int device, int index, int bitSpec, int value) {
    return commandLine('b', {device, index, bitSpec, value});
}

std::string IndirectWriteLine(int device, int indexPort, int dataPort, int index, int value) {
    return commandLine('!', {device, indexPort, dataPort, index, value});
}

std::string IndirectBitsLine(int device, int indexPort, int dataPort, int index, int bitSpec,
                             int value) {
    return commandLine('@', {device, indexPort, dataPort, index, bitSpec, value});
}

std::string WriteBitsLine(int device, int indexPort, int dataPort, int index, int bitSpec,
                          int value) {
    // With index port -1, device 0x88, index 0x10 and value 5, kWholeByte gives ") 88 10 05\r" and
    // bit spec 0x30 gives "b 88 10 30 05\r"; dataPort is ignored.
    if (indexPort < 0)
        return bitSpec == kWholeByte ? WriteCommandLine(device, index, value)
                                     : BitsCommandLine(device, index, bitSpec, value);
    return bitSpec == kWholeByte
               ? IndirectWriteLine(device, indexPort, dataPort, index, value)
               : IndirectBitsLine(device, indexPort, dataPort, index, bitSpec, value);
}

bool I2CReadByte(SendEngine& engine, int device, int index) {
    return engine.SendCommand(ReadCommandLine(device, index));
}

bool I2CReadRange(SendEngine& engine, int device, int first, int last) {
    return engine.SendCommand(RangeReadCommandLine(device, first, last));
}

bool I2CWriteByte(SendEngine& engine, int device, int index, int value) {
    return engine.SendCommand(WriteCommandLine(device, index, value));
}

bool I2CWriteBits(SendEngine& engine, int device, int indexPort, int dataPort, int index,
                  int bitSpec, int value) {
    return engine.SendCommand(WriteBitsLine(device, indexPort, dataPort, index, bitSpec, value));
}

} // namespace zu
