/*
 * Builds the command lines for flash access, parses the answers, and works out what to erase,
 * compare and write. Nothing here touches the port: the functions take and return plain values,
 * and the one static object is a constant table. Line builders end their text with CR, and parsers
 * return none unless the whole expected answer is there. Planning starts from the banks that
 * BanksToProgram accepts. A full run can take its erases from ErasePlan and its writes from
 * BankWriteSpan, while a changed-only run compares the units of CompareUnits, then merges the
 * changed ones with CoalesceErases and turns them into writes with ChangedWriteSpans.
 */
#include "firmware/SpiFlash.h"

#include "board/Numbers.h"
#include "board/TextUtil.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace zu {

namespace {

std::string Lower2(std::uint8_t v) {
    char buf[4];
    std::snprintf(buf, sizeof buf, "%02x", v);
    return buf;
}

// Up to two hex digits at pos (as "%x" reads a byte written in two digits);
// none when there is no digit there.
std::optional<std::uint8_t> ByteAt(std::string_view line, std::size_t pos) {
    if (pos >= line.size())
        return std::nullopt;
    const auto v = ReadInteger(line.substr(pos), policy::kHexPair);
    if (!v)
        return std::nullopt;
    return static_cast<std::uint8_t>(*v);
}

std::optional<std::vector<std::uint8_t>> BytesAt(std::string_view line, std::size_t first,
                                                 int count) {
    std::vector<std::uint8_t> out;
    for (int i = 0; i < count; ++i) {
        // Values are two digits and a separator, hence the stride of three. One unreadable byte
        // voids the whole answer, so a caller never gets a shorter list than it asked for.
        const auto b = ByteAt(line, first + 3 * static_cast<std::size_t>(i));
        if (!b)
            return std::nullopt;
        out.push_back(*b);
    }
    return out;
}

// Both roundings need a nonzero unit. With a unit of 0x1000, 0x12345 goes down to 0x12000 and up
// to 0x13000.
std::uint32_t AlignDown(std::uint32_t v, std::uint32_t unit) {
    return v / unit * unit;
}
std::uint64_t AlignUp(std::uint64_t v, std::uint64_t unit) {
    return (v + unit - 1) / unit * unit;
}

EraseOp Op(std::uint32_t address, std::uint32_t size, bool block) {
    return EraseOp{address, size, EraseCommandFor(size), block};
}

// Two banks that meet inside one block both plan its erase; the first entry is kept, in its
// original place.
void AppendUnique(std::vector<EraseOp>& out, const std::vector<EraseOp>& ops) {
    for (const EraseOp& op : ops)
        if (std::find(out.begin(), out.end(), op) == out.end())
            out.push_back(op);
}

} // namespace

std::string SpiSelectLine(bool on) {
    // Chip select is active low, so 0 selects the flash and 1 releases it.
    return on ? "s 0\r" : "s 1\r";
}

std::string SpiSendLine(const std::vector<std::uint8_t>& bytes) {
    std::string line = "a";
    for (std::uint8_t b : bytes)
        line += " " + HexText(b, 2);
    return line + "\r";
}

std::string SpiReadLine(int count, int digits) {
    return "q " + HexText(static_cast<unsigned>(count), digits) + "\r";
}

std::optional<std::vector<std::uint8_t>> ParseSpiReadAnswer(std::string_view line, int count) {
    constexpr std::string_view kPrefix = "<R>SPI=";
    if (line.substr(0, kPrefix.size()) != kPrefix)
        return std::nullopt;
    // The prefix is 7 characters long, so three values are read at 7, 10 and 13.
    return BytesAt(line, kPrefix.size(), count);
}

std::string AddrLine(std::uint32_t address) {
    return "addr " + HexText(address, 6) + "\r";
}

std::string CrcLine(std::uint32_t address, std::uint32_t length) {
    // The chunk length goes out as a fixed text, so a change of flash::kChunk must be made here
    // too.
    return "crc " + HexText(address, 6) + " " +
           (length == flash::kChunk ? std::string("10000") : HexText(length, 6)) + "\r";
}

std::optional<std::uint16_t> ParseCrcAnswer(std::string_view line) {
    const auto at = FindAfter(line, "CRC = [");
    if (!at)
        return std::nullopt;
    // A CRC-16 and its closing bracket: a line cut short or damaged on the
    // way is no answer, rather than a wrong number.
    constexpr IntegerPolicy kCrc{.base = 16, .wholeToken = false, .maxDigits = 4, .max = 0xFFFF};
    const IntegerRead r = ScanInteger(std::string_view(line).substr(*at), kCrc);
    const std::size_t i = *at + r.length;
    // A fifth digit, as in [1A2B3], fails here as well, because at most four are taken before the
    // bracket is expected.
    if (!r.value || i >= line.size() || line[i] != ']')
        return std::nullopt;
    return static_cast<std::uint16_t>(*r.value);
}

std::string IspSpiLine(int readCount, const std::vector<std::uint8_t>& bytes) {
    // Three bytes back for command 0x9f gives "spi 3 9f"; a transaction that reads nothing sends
    // the count as two zeros.
    std::string line = "spi " + (readCount == 0 ? std::string("00")
                                                : HexText(static_cast<unsigned>(readCount), 1));
    for (std::uint8_t b : bytes)
        line += " " + Lower2(b);
    return line + "\r";
}

std::string IspEraseLine(std::uint8_t command, std::uint32_t address) {
    // The address goes out as three bytes, highest first: command 0x20 at 0x012000 gives "spib 00
    // 20 01 20 00". Bits above the 24th are dropped.
    return "spib 00 " + Lower2(command) + " " + HexText((address >> 16) & 0xFF, 2) + " " +
           HexText((address >> 8) & 0xFF, 2) + " " + HexText(address & 0xFF, 2) + "\r";
}

std::optional<std::vector<std::uint8_t>> ParseIspAnswer(std::string_view line, int count) {
    // Whatever a monitor writes before them, the values are two hex digits
    // each at 12, 15, 18, ...; a third digit or letter right after makes it a
    // word, not a value ("Unknown command" has an 'a' at 12, an 'n' at 13).
    std::vector<std::uint8_t> out;
    for (int i = 0; i < count; ++i) {
        const std::size_t p = 12 + 3 * static_cast<std::size_t>(i);
        // Both digits must be present, so an answer of three values needs at least 20 characters;
        // the line may end right after the last one.
        if (p + 1 >= line.size() || HexDigitValue(line[p]) < 0 || HexDigitValue(line[p + 1]) < 0)
            return std::nullopt;
        if (p + 2 < line.size() && std::isalnum(static_cast<unsigned char>(line[p + 2])))
            return std::nullopt;
        out.push_back(
            static_cast<std::uint8_t>(HexDigitValue(line[p]) * 16 + HexDigitValue(line[p + 1])));
    }
    return out;
}

FlashVendor JudgeManufacturer(int code) {
    switch (code) {
    case 0x01:
        return {"Spansion SPI flash"};
    case 0x1C:
        return {"EON SPI flash"};
    case 0x1F:
        return {"Atmel SPI flash"};
    case 0x20:
        return {"STM SPI flash"};
    case 0x9D:
        return {"Chingis Technology SPI flash"};
    case 0xC2:
        return {"Macronix SPI flash"};
    case 0xEF:
        return {"Winbond SPI flash"};
    case 0x00:
        // A data line stuck low reads as 0x00 and one stuck high as 0xFF. Neither is a maker's
        // code, so only these two set the second member.
        return {"SPI flash interface error", true};
    case 0xFF:
        return {"No SPI flash is found.", true};
    default:
        return {"Unknown SPI flash"};
    }
}

// Any size other than these three gives the chip erase command. The block and sector sizes handed
// to the plans must therefore be 0x1000, 0x8000 or 0x10000, or a region erase would carry the
// command for the whole chip.
std::uint8_t EraseCommandFor(std::uint32_t size) {
    switch (size) {
    case 0x1000:
        return flash::kSectorErase;
    case 0x8000:
        return flash::kBlockErase32;
    case 0x10000:
        return flash::kBlockErase64;
    default:
        return flash::kChipErase;
    }
}

std::vector<FlashBank> BanksToProgram(const MergeState& m) {
    std::vector<FlashBank> out;
    for (int k = 0; k < kMergeBanks; ++k) {
        const auto ku = static_cast<std::size_t>(k);
        const std::int64_t start = m.bankStart[ku];
        const std::int64_t size = m.bankSize[ku];
        // Disabled, empty and out-of-range banks are dropped silently. The sum is done in 64 bits,
        // and a bank may end exactly at the flash's end. What passes fits the 32-bit casts below,
        // and k is kept because positions in the result no longer match bank numbers.
        if (!m.bankEnable[ku] || size <= 0 || start < 0 || start + size > flash::kSize)
            continue;
        out.push_back(
            FlashBank{k, static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(size)});
    }
    return out;
}

std::vector<EraseOp> BlockPlan(const FlashBank& bank, const EraseSizes& sizes) {
    std::vector<EraseOp> out;
    // Every block the bank touches is erased whole, including parts outside the bank. A bank from
    // 0x18000 to 0x28000 with 64 KiB blocks gives erases at 0x10000 and 0x20000.
    for (std::uint64_t a = AlignDown(bank.start, sizes.block); a < bank.end(); a += sizes.block)
        out.push_back(Op(static_cast<std::uint32_t>(a), sizes.block, true));
    return out;
}

// Covers the bank, widened to whole sectors, with sectors up to the first block boundary, then
// whole blocks, then sectors for the rest. From 0xF000 to 0x21000 with 4 KiB and 64 KiB sizes,
// that is a sector at 0xF000, a block at 0x10000 and a sector at 0x20000.
std::vector<EraseOp> SectorPlan(const FlashBank& bank, const EraseSizes& sizes) {
    std::vector<EraseOp> out;
    std::uint64_t a = AlignDown(bank.start, sizes.sector);
    const std::uint64_t end = AlignUp(bank.end(), sizes.sector);
    while (a < end && a % sizes.block != 0) {
        out.push_back(Op(static_cast<std::uint32_t>(a), sizes.sector, false));
        a += sizes.sector;
    }
    while (a < end && end - a >= sizes.block) {
        out.push_back(Op(static_cast<std::uint32_t>(a), sizes.block, true));
        a += sizes.block;
    }
    while (a < end) {
        out.push_back(Op(static_cast<std::uint32_t>(a), sizes.sector, false));
        a += sizes.sector;
    }
    return out;
}

std::vector<EraseOp> ErasePlan(EraseOption option, const std::vector<FlashBank>& banks,
                               const EraseSizes& sizes) {
    std::vector<EraseOp> out;
    switch (option) {
    // The full-chip erase ignores the banks and is planned even when the list is empty.
    case EraseOption::FullChip:
        out.push_back(EraseOp{0, flash::kSize, flash::kChipErase, false});
        break;
    case EraseOption::Block:
        for (const FlashBank& b : banks)
            AppendUnique(out, BlockPlan(b, sizes));
        break;
    case EraseOption::Sector:
        for (const FlashBank& b : banks)
            AppendUnique(out, SectorPlan(b, sizes));
        break;
    case EraseOption::None:
        break;
    }
    return out;
}

WriteSpan BankWriteSpan(const FlashBank& bank) {
    // Writes can start only on an address step, so the start moves down and the length grows by
    // the same amount; the end stays the bank's end.
    const std::uint32_t f = AlignDown(bank.start, flash::kAddressStep);
    return WriteSpan{f, bank.end() - f};
}

std::vector<EraseOp> CompareUnits(EraseOption option, const std::vector<FlashBank>& banks,
                                  const EraseSizes& sizes) {
    if (option == EraseOption::Block)
        return ErasePlan(option, banks, sizes);
    if (option == EraseOption::Sector) {
        // Sectors throughout: a small change costs a sector, not a block.
        std::vector<EraseOp> out =
            ErasePlan(EraseOption::Block, banks, EraseSizes{sizes.sector, sizes.sector});
        // BlockPlan marks its units as blocks. The mark must go, because CoalesceErases merges
        // only units without it.
        for (EraseOp& op : out)
            op.block = false;
        return out;
    }
    // A full-chip choice is still compared in 64 KiB units within the banks, so the result tells
    // which parts changed.
    const EraseSizes units =
        option == EraseOption::FullChip ? EraseSizes{0x10000, 0x10000} : EraseSizes{0x1000, 0x1000};
    std::vector<EraseOp> out = ErasePlan(EraseOption::Block, banks, units);
    if (option == EraseOption::None)
        for (EraseOp& op : out)
            op.block = false; // 4 KiB: sectors
    return out;
}

std::vector<EraseOp> CoalesceErases(const std::vector<EraseOp>& units, const EraseSizes& sizes) {
    std::vector<EraseOp> sorted = units;
    std::sort(sorted.begin(), sorted.end(),
              [](const EraseOp& a, const EraseOp& b) { return a.address < b.address; });
    std::vector<EraseOp> out;
    // With 4 KiB sectors and 64 KiB blocks this is 16. The max keeps a sector size of 0 from
    // dividing by zero.
    const std::size_t perBlock = sizes.block / std::max<std::uint32_t>(sizes.sector, 1);
    for (std::size_t i = 0; i < sorted.size();) {
        const EraseOp& u = sorted[i];
        // A merge needs a sector on a block boundary and enough entries left to fill the block.
        // The size comparison comes before the modulo, so a block size of 0 never reaches it.
        bool whole = !u.block && sizes.sector < sizes.block && u.size == sizes.sector &&
                     u.address % sizes.block == 0 && i + perBlock <= sorted.size();
        // The sectors must follow each other without a gap or duplicate. Sixteen from 0x10000 to
        // 0x1F000 become one block erase; with 0x15000 missing, the other fifteen stay single, so
        // an unchanged sector is never erased.
        for (std::size_t k = 1; whole && k < perBlock; ++k)
            whole = sorted[i + k].size == sizes.sector &&
                    sorted[i + k].address == u.address + k * sizes.sector;
        if (whole) {
            out.push_back(Op(u.address, sizes.block, true));
            i += perBlock;
        } else {
            out.push_back(u);
            ++i;
        }
    }
    return out;
}

std::array<CrcWindow, 2> UnitWindows(const EraseOp& unit) {
    const std::uint32_t half = unit.size / 2;
    // The second window takes the remainder, so the two cover the unit exactly: 0x10000 bytes at
    // 0x20000 give 0x8000 at 0x20000 and 0x8000 at 0x28000.
    return {CrcWindow{unit.address, half}, CrcWindow{unit.address + half, unit.size - half}};
}

std::vector<WriteSpan> ChangedWriteSpans(const std::vector<FlashBank>& banks,
                                         const std::vector<EraseOp>& changedUnits) {
    // Runs of adjacent changed units, in address order.
    std::vector<EraseOp> units = changedUnits;
    std::sort(units.begin(), units.end(),
              [](const EraseOp& a, const EraseOp& b) { return a.address < b.address; });
    std::vector<std::pair<std::uint64_t, std::uint64_t>> runs;
    for (const EraseOp& u : units) {
        const std::uint64_t s = u.address, e = std::uint64_t(u.address) + u.size;
        // Only the last run is looked at, which is why the units are sorted first. Touching units
        // join: 0x1000 to 0x2000 and 0x2000 to 0x3000 become one run and so one write.
        if (!runs.empty() && s <= runs.back().second)
            runs.back().second = std::max(runs.back().second, e);
        else
            runs.push_back({s, e});
    }
    std::vector<WriteSpan> out;
    for (const FlashBank& b : banks) {
        const WriteSpan whole = BankWriteSpan(b);
        const std::uint64_t bs = whole.flashAddress, be = b.end();
        for (const auto& [rs, re] : runs) {
            // The run is cut to the bank, since a unit may reach past it; a run spanning two banks
            // gives a span for each.
            const std::uint64_t s = std::max(bs, rs), e = std::min(be, re);
            if (s >= e)
                continue;
            // The bank's span already starts on an address step, so rounding down cannot go below
            // it.
            const std::uint64_t f = AlignDown(static_cast<std::uint32_t>(s), flash::kAddressStep);
            out.push_back(
                WriteSpan{static_cast<std::uint32_t>(f), static_cast<std::uint32_t>(e - f)});
        }
    }
    return out;
}

const std::vector<SpiTestCommand>& SpiTestCommands() {
    // Callers pick a row by its position, so the order matters. The first number in each row
    // repeats the length of its byte list and must change with it.
    static const std::vector<SpiTestCommand> table = {
        {"Write Enable", {0x06}, 1, 0},
        {"Write Disable", {0x04}, 1, 0},
        {"Read Status-1", {0x05}, 1, 1},
        {"Read Status-2", {0x35}, 1, 1},
        {"Write Status", {0x01, 0x00, 0x00}, 3, 0},
        {"Block Erase", {0xD8, 0, 0, 0}, 4, 0},
        {"Sector Erase", {0x20, 0, 0, 0}, 4, 0},
        {"Chip Erase", {0xC7}, 1, 0},
        {"Manufacture/ Dev. ID", {0x90, 0x00, 0x00, 0x00}, 4, 2},
        {"Read Unique ID", {0x4B, 0x00, 0x00, 0x00, 0x00}, 5, 8},
        {"JEDEC ID", {0x9F}, 1, 3},
        {"Read Data", {0x03, 0, 0, 0}, 4, 8},
        {"Write Data", {0x02, 0, 0, 0, 0x00, 0x00, 0x00, 0x00}, 8, 0},
    };
    return table;
}

std::vector<std::uint8_t> SpiTestCommandBytes(int item, std::uint8_t a1, std::uint8_t a2,
                                              std::uint8_t a3) {
    const auto& table = SpiTestCommands();
    if (item < 0 || item >= static_cast<int>(table.size()))
        return {};
    std::vector<std::uint8_t> bytes = table[static_cast<std::size_t>(item)].bytes;
    const std::uint8_t first = bytes[0];
    // Only block erase, sector erase, read and write take the caller's address, high byte first if
    // a1 is the high byte. The row is copied before patching, so the table keeps its zeros.
    if (first == 0xD8 || first == 0x20 || first == 0x03 || first == 0x02) {
        bytes[1] = a1;
        bytes[2] = a2;
        bytes[3] = a3;
    }
    return bytes;
}

int SpiTestLength(std::string_view text) {
    // A box that cannot be read counts as 1, as the stepper buttons take it.
    const auto v = ReadScanfDecimal(text);
    // Negative numbers become 0 and large ones the maximum.
    return std::clamp(v.value_or(1), 0, kSpiTestMaxBytes);
}

} // namespace zu
