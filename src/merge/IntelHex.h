#pragma once
// Intel HEX reader: records 00 (data), 01 (end), 02 (extended segment
// address), 04 (extended linear address); 03 and 05 (start addresses) carry
// no data and are skipped. Strict about the rest: every field is hex digits,
// each record's sum is checked, a file ends with its end record (of length 0).
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace zu {

struct HexReadResult {
    enum class Error { None, NotHex, Format, Checksum, RecordType };
    Error error = Error::None;
    int line = 0;       // 1-based line of the failing record
    int recordType = 0; // for RecordType
    bool hasData = false;
    bool addressRecords = false; // a type 02 or 04 record was read
    // Lowest segment any data record was placed in. Data before the first
    // address record counts as segment 0, and so does data under a type 04
    // record: only a file whose every data record follows a type 02 record
    // has a non-zero value here.
    std::uint32_t lowestDataSegment = 0;
    bool ok() const { return error == Error::None; }
};

// Data records: address is the record's base (segment x 16 or linear upper
// 16 bits, whichever came last) plus its offset. Under a type 02 record the
// offset wraps at FFFF inside its segment, as the format defines (the sink
// then gets the record in two parts); otherwise it counts on past FFFF.
// Return false to stop reading (the result then holds Error::None and line of
// that record).
using HexDataSink =
    std::function<bool(std::uint64_t address, const std::uint8_t* data, int size, int line)>;

HexReadResult ReadIntelHex(std::string_view text, const HexDataSink& sink);

// The merge's messages for a failed read, with the bank and line.
std::string HexErrorMessage(const HexReadResult& result, int bank);

} // namespace zu
