#pragma once
// The board's SPI flash as the tool reaches it: the dongle's SPI-mode lines,
// the chip ISP monitor's lines, the flash command bytes, the vendor table,
// the erase plans, "Program changed sectors only" units and the SPI Direct
// Test window's command table. Pure functions, no I/O.
#include "merge/HexMerge.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zu {

// The two ways to the flash: the dongle's SPI mode, the chip's ISP monitor.
enum class FlashPath { Spi, Isp };

namespace flash {
inline constexpr std::uint8_t kWriteEnable = 0x06;
inline constexpr std::uint8_t kWriteDisable = 0x04;
inline constexpr std::uint8_t kReadStatus = 0x05;
inline constexpr std::uint8_t kReadStatus2 = 0x35;
inline constexpr std::uint8_t kWriteStatus = 0x01;
inline constexpr std::uint8_t kJedecId = 0x9F;
inline constexpr std::uint8_t kChipErase = 0xC7;
inline constexpr std::uint8_t kChipEraseAlt = 0x60;
inline constexpr std::uint8_t kBlockErase64 = 0xD8;
inline constexpr std::uint8_t kBlockErase32 = 0x52;
inline constexpr std::uint8_t kSectorErase = 0x20;
inline constexpr std::uint8_t kReadData = 0x03;
inline constexpr std::uint8_t kPageProgram = 0x02;
inline constexpr std::uint8_t kManufacturerDeviceId = 0x90;
inline constexpr std::uint8_t kUniqueId = 0x4B;

inline constexpr std::uint8_t kStatusBusy = 0x01;
inline constexpr std::uint8_t kStatusWriteEnabled = 0x02;

inline constexpr std::uint32_t kSize = 0x1000000;     // what the merged image can hold
inline constexpr std::uint32_t kChunk = 0x10000;      // one verification CRC
inline constexpr std::uint32_t kAddressStep = 0x1000; // "addr" lines carry multiples of it
} // namespace flash

// ---------------------------------------------------------------- SPI mode

std::string SpiSelectLine(bool on); // "s 0\r" (select) or "s 1\r"
// "a D8 01 00 00\r"; "a\r" for no bytes.
std::string SpiSendLine(const std::vector<std::uint8_t>& bytes);
// "q " + count in at least digits upper-case hex digits + "\r": the status
// read says "q 1", the JEDEC read and the test window "q 03".
std::string SpiReadLine(int count, int digits);
// The answer to a "q" line: byte i is up to two hex digits at 7 + 3 x i of
// "<R>SPI=EF 40 18". None unless every byte is there.
std::optional<std::vector<std::uint8_t>> ParseSpiReadAnswer(std::string_view line, int count);

// ----------------------------------------------------------- shared lines

std::string AddrLine(std::uint32_t address); // "addr 01F000\r"
inline const std::string kSpiReceiveLine = "* 2\r";
inline const std::string kIspReceiveLine = "xmodem\r";
// "crc 000000 10000\r" for a whole chunk, else the length in six digits.
std::string CrcLine(std::uint32_t address, std::uint32_t length);
// "CRC = [%x]" on a line; none when the line holds no complete answer.
std::optional<std::uint16_t> ParseCrcAnswer(std::string_view line);

inline const std::string kEscText = "\x1b";
inline const std::string kPortLineA = "p 3 1\r"; // after a failed SPI run
inline const std::string kPortLineB = "p 2 1\r";
inline const std::string kSpiLeaveLine = "p a ff\r";
// Entering the SPI Direct tab from another mode: at 300 baud, then 110.
inline const std::array<std::string, 5> kSpiEnterLines = {"\rp 3 0\r", "p 2 0\r", "\rp a ff\r",
                                                          "\rp 3 0\r", "p 2 0\r"};
// Leaving SPI mode for the other tabs, before the Preference rate.
inline const std::array<std::string, 2> kSpiExitLines = {"\rp 3 1\r", "p 2 1\r"};

// ------------------------------------------------------------ ISP monitor

inline const std::string kRebootIsp = "Reboot ISP\r";
inline const std::string kRebootSpi = "Reboot SPI\r";
inline const std::array<std::string, 8> kIspPrepareLines = {"w ff 0f\r", "w 05 80\r", "w 1a 00\r",
                                                            "w 08 00\r", "w 09 00\r", "w 0a 00\r",
                                                            "w 22 40\r", "w 23 00\r"};
// "spi 3 9f\r", "spi 00 06\r", "spi 1 05\r": one flash transaction through
// the ISP monitor; the read count first ("00" for none), then the bytes.
std::string IspSpiLine(int readCount, const std::vector<std::uint8_t>& bytes);
// "spib 00 d8 HH MM LL\r": an erase after which the monitor waits until the
// flash is no longer busy before its prompt.
std::string IspEraseLine(std::uint8_t command, std::uint32_t address);
// The values of an ISP answer: two hex digits each at 12, 15, 18, ... of the
// last line, whatever comes before ("<R>SPI[9f]= EF 40 18", "SPI data  = EF
// 40 18"); none when any place holds no such value ("Unknown command").
std::optional<std::vector<std::uint8_t>> ParseIspAnswer(std::string_view line, int count);

// ------------------------------------------------------------ vendor table

struct FlashVendor {
    std::string text;     // the caption, or the failure's message
    bool failure = false; // 0x00 and 0xFF end the flow
};
// The manufacturer code of a JEDEC read; -1 for a failed exchange.
FlashVendor JudgeManufacturer(int code);

// ------------------------------------------------------------- erase plans

enum class EraseOption { FullChip, Block, Sector, None };

struct EraseSizes {
    std::uint32_t block = 0x10000; // "32K" or "64K"
    std::uint32_t sector = 0x1000; // "4K" or "32K"
};

struct EraseOp {
    std::uint32_t address = 0; // a multiple of size
    std::uint32_t size = 0;
    std::uint8_t command = 0;
    bool block = false; // from the block size (status "Erase block "), else a sector
    bool operator==(const EraseOp&) const = default;
};

// The command that erases exactly size bytes: 4 KiB 20, 32 KiB 52, 64 KiB D8,
// anything else (the whole chip) C7.
std::uint8_t EraseCommandFor(std::uint32_t size);

// One bank as the flows program it: enabled, not empty, start and size from
// the current merge.
struct FlashBank {
    int index = 0;
    std::uint32_t start = 0;
    std::uint32_t size = 0;
    std::uint32_t end() const { return start + size; }
};
std::vector<FlashBank> BanksToProgram(const MergeState& merge);

// The Block plan: blocks from the one that holds the start (aligned down)
// until the bank's end is covered.
std::vector<EraseOp> BlockPlan(const FlashBank& bank, const EraseSizes& sizes);
// The Sector plan: the region rounded out to sectors; sectors up to a block
// boundary, whole blocks, then sectors to the end.
std::vector<EraseOp> SectorPlan(const FlashBank& bank, const EraseSizes& sizes);
// Every bank's plan in bank order, a repeat of the same erase left out.
// Full Chip gives one op of the whole chip, No gives none.
std::vector<EraseOp> ErasePlan(EraseOption option, const std::vector<FlashBank>& banks,
                               const EraseSizes& sizes);

// What one bank write sends: from flashAddress (the bank start rounded down
// to a multiple of 0x1000, bytes below the start taken from the merged image)
// to the bank's end.
struct WriteSpan {
    std::uint32_t flashAddress = 0;
    std::uint32_t length = 0;
    bool operator==(const WriteSpan&) const = default;
};
WriteSpan BankWriteSpan(const FlashBank& bank);

// ------------------------------------------------ changed sectors only

// The units compared before erasing: blocks for Block, sectors for Sector,
// 64 KiB blocks for Full Chip, 4 KiB sectors for No.
std::vector<EraseOp> CompareUnits(EraseOption option, const std::vector<FlashBank>& banks,
                                  const EraseSizes& sizes);
// The erases for the changed units: the sectors of a block that changed
// whole become one block erase.
std::vector<EraseOp> CoalesceErases(const std::vector<EraseOp>& units, const EraseSizes& sizes);
// The two byte windows compared per unit: its first and its second half.
struct CrcWindow {
    std::uint32_t address = 0;
    std::uint32_t length = 0;
};
std::array<CrcWindow, 2> UnitWindows(const EraseOp& unit);
// The writes for the changed units: each bank cut to the runs of changed
// units that overlap it.
std::vector<WriteSpan> ChangedWriteSpans(const std::vector<FlashBank>& banks,
                                         const std::vector<EraseOp>& changedUnits);

// ------------------------------------------------ SPI Direct Test window

inline constexpr int kSpiTestMaxBytes = 8;
struct SpiTestCommand {
    const char* name;
    std::vector<std::uint8_t> bytes; // address bytes filled by SpiTestCommandBytes
    int writeLength;
    int readLength;
};
// The thirteen commands in their order ("Write Enable" ... "Write Data").
const std::vector<SpiTestCommand>& SpiTestCommands();
inline constexpr int kSpiTestJedecItem = 10;
// The write bytes of item with the address bytes a1 a2 a3 in place; bytes
// for the user to fill are 00.
std::vector<std::uint8_t> SpiTestCommandBytes(int item, std::uint8_t a1, std::uint8_t a2,
                                              std::uint8_t a3);
// A length box's text as the window reads it: decimal, 1 when unreadable,
// kept within 0..8.
int SpiTestLength(std::string_view text);

} // namespace zu
