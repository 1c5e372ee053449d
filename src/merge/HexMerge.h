#pragma once
// Bank image merge: up to eight Intel HEX or binary banks placed into one
// 0xFF-filled 16 MiB image, and the image saved as Intel HEX (rebuilt from the
// image, or the banks' own records combined), binary, or a one-byte-per-line
// dump. The flows that send or program an image take it from here.
//
// Threading: one merge at a time, on the thread that calls RunMerge.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zu {

inline constexpr int kMergeBanks = 8;
inline constexpr std::int64_t kMergeImageSize = 0x1000000;
inline constexpr int kBankHex = 0;
inline constexpr int kBankBin = 1;

struct MergeBank {
    bool enable = false;
    std::string start; // hexadecimal text, read by ParseBankStart
    int type = kBankHex;
    std::string fileName;
};

struct MergeSettings {
    std::array<MergeBank, kMergeBanks> banks{};
    bool save = false;
    int outputType = kBankHex;
    std::string outputFile;
    bool fpgaDump = false; // "Special for FPGA", when visible and checked
};

// Default starts "000000", "010000", ... "070000".
MergeSettings DefaultMergeSettings();

struct MergeState {
    std::vector<std::uint8_t> image; // kMergeImageSize bytes once a merge ran
    std::int32_t lowestBankStart = 0xFFFFFF;
    std::int32_t highestWritten = 0; // 0 also when nothing was merged: see hasData
    bool hasData = false;            // at least one byte was placed
    std::array<std::int32_t, kMergeBanks> bankStart{};
    std::array<std::int32_t, kMergeBanks> bankSize{}; // 0 for an empty or disabled bank
    std::array<int, kMergeBanks> bankEnable{};
    std::array<int, kMergeBanks> bankType{};
    bool error = true;              // the merge did not run to its end
    bool sizeLimitHit = false;      // data was cut or refused at the 16 MiB limit
    bool overlap = false;           // data was overwritten (by a later bank or record)
    bool combinedPlaceable = false; // the banks' own records place the image (HEX combined)
    std::vector<std::string> notes; // what the status line adds (empty banks, overlap)
    std::string status;             // "Complete !!!" or empty

    // Whether the flows may send or program this image.
    bool usable() const { return hasData && !error && !sizeLimitHit; }
};

// Messages shown as modal boxes ("Cannot open file.[3]", ...).
using MergeMessage = std::function<void(const std::string&)>;

// Start text rule: up to 10 characters, stopping at the end or a space; each
// adds one hex digit, any other character counting as 0. 64 bits, so that
// "FFFFFFFFFF" stays above the limit.
std::uint64_t ParseBankStart(std::string_view text);

// "hex" for names ending in .hex, .ihx or .h00 to .h07 (any case), else "bin".
int BankTypeForFileName(std::string_view fileName);

// Runs the merge with these settings and writes the output when asked.
// Returns state.usable() || (no error and the output was written).
bool RunMerge(const MergeSettings& settings, MergeState& state, const MergeMessage& message);

// The output of a finished merge, as the settings choose it: the FPGA dump;
// else, with save, binary (output "Bin" or the size limit hit), rebuilt HEX
// (a bank is binary) or combined HEX (rebuilt where the banks' own records
// would not place the image). False after "Cannot open output file PATH:
// reason".
bool WriteMergeOutput(const MergeSettings& settings, MergeState& state,
                      const MergeMessage& message);

// The four writers, each to a temporary file renamed into place. False when
// the output cannot be written, with the reason in why (when given).
bool WriteMergedBinary(const MergeState& state, const std::string& path,
                       std::string* why = nullptr);
bool WriteMergedHexRebuilt(const MergeState& state, const std::string& path,
                           std::string* why = nullptr);
bool WriteMergedHexCombined(const MergeSettings& settings, const MergeState& state,
                            const std::string& path, std::string* why = nullptr);
bool WriteMergedFpgaDump(const MergeState& state, const std::string& path,
                         std::string* why = nullptr);

// The ".H00" auto-fill: for bank 0 path "x.H00" the names "x.H01" ... while
// they exist. Returns the names found, in order (at most 7).
std::vector<std::string> SiblingBankFiles(const std::string& bank0Path);

} // namespace zu
