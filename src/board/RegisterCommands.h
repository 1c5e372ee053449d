#pragma once
// The monitor's register command lines and the operations that send them.
// Numbers are written as lower-case hex with at least two digits.
#include <string>

namespace zu {

class SendEngine;

inline constexpr int kWholeByte = 0x70; // bit spec for bits 7..0

std::string ReadCommandLine(int device, int index);                 // "( dd ii\r"
std::string RangeReadCommandLine(int device, int first, int last);  // "& dd ff ll\r"
std::string WriteCommandLine(int device, int index, int value);     // ") dd ii vv\r"
std::string BitsCommandLine(int device, int index, int bitSpec, int value); // "b ..."
std::string IndirectWriteLine(int device, int indexPort, int dataPort, int index, int value);
std::string IndirectBitsLine(int device, int indexPort, int dataPort, int index, int bitSpec,
                             int value);
// Chooses among the four write forms by index port (<0: direct) and bit spec.
std::string WriteBitsLine(int device, int indexPort, int dataPort, int index, int bitSpec,
                          int value);

bool I2CReadByte(SendEngine& engine, int device, int index);
bool I2CReadRange(SendEngine& engine, int device, int first, int last);
bool I2CWriteByte(SendEngine& engine, int device, int index, int value);
bool I2CWriteBits(SendEngine& engine, int device, int indexPort, int dataPort, int index,
                  int bitSpec, int value);

} // namespace zu
