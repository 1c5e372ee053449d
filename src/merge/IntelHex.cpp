/*
 * Walks the text once, record by record, and hands data bytes with their full addresses to the
 * caller's sink. A data record's address depends on the last address record, so the base and
 * segment are kept across the loop. Reading ends at the end record, whatever follows it, at the
 * first error, or when the sink returns false. Data goes out as it is read, so the sink may
 * already have received some when a later record fails. HexErrorMessage turns the result into
 * text.
 */
#include "merge/IntelHex.h"

#include "merge/MergeTexts.h"

#include <algorithm>
#include <array>

namespace zu {
namespace {

// Maps a character to its digit value. Entries are set to -1 first, because the initial 0 would
// make non-digits look like the digit 0.
constexpr std::array<std::int8_t, 256> MakeHexTable() {
    std::array<std::int8_t, 256> t{};
    for (auto& v : t)
        v = -1;
    for (int c = '0'; c <= '9'; ++c)
        t[static_cast<std::size_t>(c)] = static_cast<std::int8_t>(c - '0');
    for (int c = 'a'; c <= 'f'; ++c)
        t[static_cast<std::size_t>(c)] = static_cast<std::int8_t>(c - 'a' + 10);
    for (int c = 'A'; c <= 'F'; ++c)
        t[static_cast<std::size_t>(c)] = static_cast<std::int8_t>(c - 'A' + 10);
    return t;
}
constexpr auto kHex = MakeHexTable();

// Two hex digits at p; -1 when either is missing or not a digit.
inline int Byte(std::string_view text, std::size_t p) {
    if (p + 1 >= text.size())
        return -1;
    const int hi = kHex[static_cast<unsigned char>(text[p])];
    const int lo = kHex[static_cast<unsigned char>(text[p + 1])];
    // A -1 on either side makes the OR negative, so one test covers both digits. "3A" gives 3 * 16
    // + 10 = 58.
    return (hi | lo) < 0 ? -1 : hi * 16 + lo;
}

} // namespace

HexReadResult ReadIntelHex(std::string_view text, const HexDataSink& sink) {
    HexReadResult r;
    int line = 1;
    std::size_t p = 0;
    // Everything before the first ':' is skipped.
    while (p < text.size() && text[p] != ':') {
        // A CR LF pair counts once, at its LF; a CR on its own counts as a line end too.
        if (text[p] == '\n' || (text[p] == '\r' && (p + 1 >= text.size() || text[p + 1] != '\n')))
            ++line;
        ++p;
    }
    if (p >= text.size()) {
        r.error = HexReadResult::Error::NotHex; // not a record anywhere
        return r;
    }
    std::uint64_t base = 0;
    bool segmented = false; // the last address record was a type 02
    std::uint32_t segment = 0;
    std::uint32_t lowest = 0xFFFFFFFF;
    // The length field is one byte, so a record holds at most 255 data bytes.
    std::array<std::uint8_t, 255> data{};
    auto fail = [&](HexReadResult::Error e) {
        r.error = e;
        r.line = line;
        return r;
    };
    while (true) {
        // Reached when the text ends after a whole record but before an end record.
        if (p >= text.size())
            return fail(HexReadResult::Error::Format); // no end record
        ++p;                                           // ':'
        const int count = Byte(text, p);
        const int offHi = Byte(text, p + 2);
        const int offLo = Byte(text, p + 4);
        const int type = Byte(text, p + 6);
        if (count < 0 || offHi < 0 || offLo < 0 || type < 0)
            return fail(HexReadResult::Error::Format);
        p += 8;
        unsigned sum = static_cast<unsigned>(count + offHi + offLo + type);
        for (int i = 0; i < count; ++i, p += 2) {
            const int b = Byte(text, p);
            if (b < 0)
                return fail(HexReadResult::Error::Format);
            data[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(b);
            sum += static_cast<unsigned>(b);
        }
        const int check = Byte(text, p);
        if (check < 0)
            return fail(HexReadResult::Error::Format);
        p += 2;
        // Tested before the checksum, so an unknown type gets its own message even if the record's
        // sum is wrong too.
        if (type > 5) {
            r.recordType = type;
            return fail(HexReadResult::Error::RecordType);
        }
        // The sum takes in the checksum itself: for 0100000041BE, 01 + 41 + BE = 100, whose low
        // byte is 0.
        if (((sum + static_cast<unsigned>(check)) & 0xFF) != 0)
            return fail(HexReadResult::Error::Checksum);
        const std::uint32_t offset = static_cast<std::uint32_t>(offHi * 256 + offLo);
        switch (type) {
        case 0: {
            if (count == 0)
                break;
            lowest = std::min(lowest, segmented ? segment : 0U);
            r.hasData = true;
            // Under a segment the part past offset FFFF wraps to offset 0.
            const int first =
                segmented ? std::min<int>(count, static_cast<int>(0x10000 - offset)) : count;
            // Under a segment, 16 bytes at offset FFF8 go out as 8 at base + FFF8 and 8 at base.
            // If the sink refuses either part, error stays None, so the caller has to remember
            // that it stopped the read.
            if (!sink(base + offset, data.data(), first, line) ||
                (first < count && !sink(base, data.data() + first, count - first, line))) {
                r.line = line;
                r.lowestDataSegment = lowest;
                return r;
            }
            break;
        }
        case 1:
            // An end record carries nothing; one that claims data is damaged.
            if (count != 0)
                return fail(HexReadResult::Error::Format);
            // Without data, lowest still holds its starting maximum, so the result keeps its 0.
            if (r.hasData)
                r.lowestDataSegment = lowest;
            return r;
        case 2:
        case 4: {
            if (count != 2)
                return fail(HexReadResult::Error::Format);
            const std::uint32_t v = static_cast<std::uint32_t>(data[0] * 256 + data[1]);
            r.addressRecords = true;
            segmented = type == 2;
            segment = v;
            // The value is big-endian: 1000 in a type 02 record gives base 0x10000, and 0010 in a
            // type 04 record gives 0x100000.
            base = segmented ? static_cast<std::uint64_t>(v) * 16
                             : static_cast<std::uint64_t>(v) << 16;
            break;
        }
        default:
            break; // 03, 05: start addresses, nothing to place
        }
        // Line ends and blanks up to the next record; anything else is wrong.
        while (p < text.size() && text[p] != ':') {
            const char c = text[p];
            if (c == '\n' || (c == '\r' && (p + 1 >= text.size() || text[p + 1] != '\n')))
                ++line;
            else if (c != '\r' && c != ' ' && c != '\t')
                return fail(HexReadResult::Error::Format);
            ++p;
        }
    }
}

std::string HexErrorMessage(const HexReadResult& result, int bank) {
    std::string where =
        " [Bank " + std::to_string(bank) + ", line " + std::to_string(result.line) + "]";
    switch (result.error) {
    case HexReadResult::Error::None:
        return {};
    case HexReadResult::Error::NotHex:
        return texts::kInputFormatError + ": not an Intel HEX file [Bank " + std::to_string(bank) +
               "]";
    case HexReadResult::Error::Format:
        return texts::kInputFormatError + where;
    case HexReadResult::Error::Checksum:
        return texts::kInputChecksumError + where;
    case HexReadResult::Error::RecordType:
        return texts::kHexFormatErrorPrefix + std::to_string(result.recordType) + ")" + where;
    }
    return {};
}

} // namespace zu
