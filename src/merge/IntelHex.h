#pragma once
// Intel HEX reader: records 00 (data), 01 (end), 02 (extended segment
// address), 04 (extended linear address); 03 and 05 (start addresses) carry
// no data and are skipped. Strict about the rest: every field is hex digits,
// each record's sum is checked, a file ends with its end record.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace zu {

struct HexReadResult {
    enum class Error { None, Format, Checksum, RecordType };
    Error error = Error::None;
    int line = 0;       // 1-based line of the failing record
    int recordType = 0; // for RecordType
    bool sawSegment = false;
    std::uint32_t lowestSegment = 0xFFFFFFFF; // lowest type 02 value
    bool ok() const { return error == Error::None; }
};

// Data records: address is the record's base (segment x 16 or linear upper
// 16 bits, whichever came last) plus its offset; offsets count on past FFFF
// within a record. Return false to stop reading (the result then holds
// Error::None and line of that record).
using HexDataSink =
    std::function<bool(std::uint64_t address, const std::uint8_t* data, int size, int line)>;

HexReadResult ReadIntelHex(std::string_view text, const HexDataSink& sink);

// The merge's messages for a failed read, with the bank and line.
std::string HexErrorMessage(const HexReadResult& result, int bank);

} // namespace zu
