/*
 * Places the enabled banks into one image in memory and writes it out in the format the settings
 * choose. RunMerge checks starts and input files, then reads the banks in index order, so a later
 * bank overwrites an earlier one, and ends by calling WriteMergeOutput. MergeState carries the
 * results between them: the image, the range written and the flags that choose a writer. The
 * writers therefore need a state filled by RunMerge. Output is built in memory before it goes to
 * WriteFileAtomic.
 */
#include "merge/HexMerge.h"

#include "board/AtomicFile.h"
#include "board/InputFile.h"
#include "merge/IntelHex.h"
#include "merge/MergeTexts.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace zu {
namespace fs = std::filesystem;

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

void AppendHex2(std::string& out, unsigned v) {
    out += kHexDigits[(v >> 4) & 0xF];
    out += kHexDigits[v & 0xF];
}
void AppendHex4(std::string& out, unsigned v) {
    AppendHex2(out, v >> 8);
    AppendHex2(out, v & 0xFF);
}

bool ReadWholeFile(const std::string& path, std::string& out) {
    std::string message;
    return ReadInputFile(path, out, message);
}

// Places bank data and keeps track of which bank owns which byte, so that an
// overlap (the later bank wins) can be told.
class Placer {
  public:
    explicit Placer(MergeState& s)
        : m_s(s), m_owner(static_cast<std::size_t>(kMergeImageSize), 0) {}

    // Needs n of at least 1 and address + n within the image, since neither the copy nor the loop
    // checks. The callers see to both; with n at 0, last would fall one byte before address.
    void place(int bank, std::uint64_t address, const std::uint8_t* data, std::size_t n) {
        std::memcpy(m_s.image.data() + address, data, n);
        std::uint8_t* owner = m_owner.data() + address;
        // Bank 0 is stored as 1, so that 0 stays free for bytes without an owner.
        const auto mark = static_cast<std::uint8_t>(bank + 1);
        // Any earlier owner, this bank included (records of one file that
        // overlap), means bytes were overwritten.
        for (std::size_t i = 0; i < n; ++i) {
            if (owner[i] != 0)
                m_s.overlap = true;
            owner[i] = mark;
        }
        const auto last = static_cast<std::int32_t>(address + n - 1);
        if (!m_s.hasData || last > m_s.highestWritten)
            m_s.highestWritten = last;
        m_s.hasData = true;
    }

  private:
    MergeState& m_s;
    std::vector<std::uint8_t> m_owner;
};

std::string Bracketed(const std::string& prefix, int bank) {
    return prefix + std::to_string(bank) + "]";
}

} // namespace

// Bank 3 gets "030000", which ParseBankStart reads as 0x30000. Starts of k x 0x10000 are also what
// RunMerge requires before the banks' own records may be combined.
MergeSettings DefaultMergeSettings() {
    MergeSettings s;
    for (int k = 0; k < kMergeBanks; ++k)
        s.banks[static_cast<std::size_t>(k)].start = "0" + std::to_string(k) + "0000";
    return s;
}

// "1G0" builds up as 1, 0x10, 0x100: the G holds its place as 0. Ten digits fill 40 bits, so v
// cannot overflow. Empty text gives 0.
std::uint64_t ParseBankStart(std::string_view text) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < text.size() && i < 10 && text[i] != ' '; ++i) {
        const char c = text[i];
        int d = 0;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        v = v * 16 + static_cast<std::uint64_t>(d);
    }
    return v;
}

// Goes by the text after the last dot, not by the contents: "fw.v2.H03" gives "h03" and is HEX,
// while "fw.h08" and a name without a dot are binary.
int BankTypeForFileName(std::string_view fileName) {
    const auto dot = fileName.rfind('.');
    if (dot == std::string_view::npos)
        return kBankBin;
    std::string ext(fileName.substr(dot + 1));
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == "hex" || ext == "ihx")
        return kBankHex;
    if (ext.size() == 3 && ext[0] == 'h' && ext[1] == '0' && ext[2] >= '0' && ext[2] <= '7')
        return kBankHex;
    return kBankBin;
}

// Goes over the banks twice: first to check starts and files, so that a bad one is reported before
// the image is filled, then to read and place the data. The result is also false after a size
// limit hit, even if the output was written, because it comes from usable().
bool RunMerge(const MergeSettings& settings, MergeState& s, const MergeMessage& message) {
    auto say = [&](const std::string& text) {
        if (message)
            message(text);
    };
    s.highestWritten = 0;
    s.hasData = false;
    s.sizeLimitHit = false;
    s.overlap = false;
    s.combinedPlaceable = true;
    s.notes.clear();
    s.status.clear();
    s.bankSize.fill(0);
    s.lowestBankStart = 0xFFFFFF;
    bool anyEnabled = false;
    for (int k = 0; k < kMergeBanks; ++k) {
        const MergeBank& b = settings.banks[static_cast<std::size_t>(k)];
        s.bankEnable[static_cast<std::size_t>(k)] = b.enable ? 1 : 0;
        s.bankType[static_cast<std::size_t>(k)] = b.type;
        const std::uint64_t start = ParseBankStart(b.start);
        // Ten hex digits can exceed 32 bits, so the range check below uses the 64-bit start. The
        // cap keeps an oversized value from turning negative here: FFFFFFFFFF is stored as
        // 0x7FFFFFFF.
        s.bankStart[static_cast<std::size_t>(k)] =
            static_cast<std::int32_t>(std::min<std::uint64_t>(start, 0x7FFFFFFF));
        if (!b.enable)
            continue;
        anyEnabled = true;
        if (start > 0xFFFFFF) {
            say(Bracketed(texts::kOffsetRangeError, k) + " start " + b.start + " of " +
                b.fileName + " is past FFFFFF");
            return false;
        }
        // An enabled bank counts even if its file turns out to be empty, so the binary output
        // begins at the lowest start, not at the lowest byte written.
        s.lowestBankStart =
            std::min<std::int32_t>(s.lowestBankStart, static_cast<std::int32_t>(start));
        if (const std::string why = InputFileProblem(b.fileName); !why.empty()) {
            say(Bracketed(texts::kCannotOpenBank, k) + " " + b.fileName + ": " + why);
            return false;
        }
    }
    if (!anyEnabled) {
        s.error = false;
        return false;
    }

    s.status = texts::kMergeWait;
    // 0xFF marks addresses that no bank covers; WriteMergedHexRebuilt counts on it to skip blank
    // rows.
    s.image.assign(static_cast<std::size_t>(kMergeImageSize), 0xFF);
    Placer placer(s);
    std::string text;
    for (int k = 0; k < kMergeBanks && !s.sizeLimitHit; ++k) {
        const MergeBank& b = settings.banks[static_cast<std::size_t>(k)];
        if (!b.enable)
            continue;
        const auto ku = static_cast<std::size_t>(k);
        const std::int64_t start = s.bankStart[ku];
        if (!ReadWholeFile(b.fileName, text)) {
            const std::string why = InputFileProblem(b.fileName);
            say(Bracketed(texts::kCannotOpenBank, k) + " " + b.fileName + ": " +
                (why.empty() ? std::string("it could not be read") : why));
            s.error = true;
            return false;
        }
        const std::string inFile = " in " + b.fileName;
        if (b.type == kBankHex) {
            // Bank 0's segment records move its data down by the lowest
            // segment that holds data, so the file's first byte lands at the
            // bank's start. Data before any address record is in segment 0,
            // so such a file does not move; a pass without placing finds the
            // segment first.
            std::uint64_t shift = 0;
            if (k == 0) {
                // Reads the whole file just to learn lowestDataSegment. If this fails, shift stays
                // 0 and the second read below reports the error.
                const HexReadResult pre = ReadIntelHex(
                    text, [](std::uint64_t, const std::uint8_t*, int, int) { return true; });
                if (pre.ok() && pre.hasData)
                    shift = 16ULL * pre.lowestDataSegment;
            }
            bool beyond = false;
            int beyondLine = 0;
            bool bankData = false;
            std::int64_t bankHigh = -1;
            bool within64k = true;
            const HexReadResult r = ReadIntelHex(
                text, [&](std::uint64_t address, const std::uint8_t* data, int n, int line) {
                    // With start 0 and lowest segment 2000, shift is 0x20000 and a byte at 0x20010
                    // lands at 0x10. The subtraction cannot go below start: shift is non-zero only
                    // when all the data lies in segments at or above the lowest one.
                    const std::uint64_t at = static_cast<std::uint64_t>(start) + address - shift;
                    if (at + static_cast<std::uint64_t>(n) >
                        static_cast<std::uint64_t>(kMergeImageSize)) {
                        // Stopping the reader leaves its error at None, so this flag is what shows
                        // that the read was cut short.
                        beyond = true;
                        beyondLine = line;
                        return false;
                    }
                    placer.place(k, at, data, static_cast<std::size_t>(n));
                    bankData = true;
                    bankHigh =
                        std::max<std::int64_t>(bankHigh, static_cast<std::int64_t>(at) + n - 1);
                    // Tests the file's own address, before start and shift: 16 bytes at FFF0 end
                    // at 0x10000 and still fit, 17 do not.
                    within64k = within64k && address + static_cast<std::uint64_t>(n) <= 0x10000;
                    return true;
                });
            if (!r.ok() || beyond) {
                say((beyond ? texts::kAddressBeyondImage + " [Bank " + std::to_string(k) +
                                  ", line " + std::to_string(beyondLine) + "]"
                            : HexErrorMessage(r, k)) +
                    inFile);
                s.error = true;
                return false;
            }
            // The combined HEX output copies the file's records under segment
            // k x 1000; that places them right only for a file without address
            // records of its own, inside 64 KiB, at the start k x 10000.
            if (r.addressRecords || !within64k || start != 0x10000LL * k)
                s.combinedPlaceable = false;
            if (!bankData) {
                s.notes.push_back("Bank " + std::to_string(k) + " holds no data: " + b.fileName);
                continue;
            }
            // A bank spans its own data only: flash between banks that no
            // file covers is neither erased nor written.
            s.bankSize[ku] = static_cast<std::int32_t>(bankHigh - start + 1);
        } else {
            // Leaving the loop does not end the merge: the banks placed so far are still written,
            // while sizeLimitHit keeps usable() false.
            if (s.hasData && s.highestWritten >= 0xFFFFFF) {
                say(texts::kTotalSizeOver + " [Bank " + std::to_string(k) + "]" + inFile);
                s.sizeLimitHit = true;
                break;
            }
            std::int64_t n = static_cast<std::int64_t>(text.size());
            if (n == 0) {
                s.notes.push_back("Bank " + std::to_string(k) + " is empty: " + b.fileName);
                continue;
            }
            // A bank at 0xFFFF00 with 0x200 bytes is cut to its first 0x100. The first pass limits
            // start to 0xFFFFFF, so at least one byte remains.
            if (start + n > kMergeImageSize) {
                n = kMergeImageSize - start;
                // the rest of the file would be lost
                say(texts::kTotalSizeOver + " [Bank " + std::to_string(k) + "]" + inFile);
                s.sizeLimitHit = true;
            }
            placer.place(k, static_cast<std::uint64_t>(start),
                         reinterpret_cast<const std::uint8_t*>(text.data()),
                         static_cast<std::size_t>(n));
            s.bankSize[ku] = static_cast<std::int32_t>(n);
        }
    }
    if (s.overlap)
        s.notes.push_back(texts::kBanksOverlap);

    s.status.clear();
    if (!WriteMergeOutput(settings, s, message))
        return false;
    s.error = false;
    return s.usable();
}

// The dump is tested before save and is written even when save is off. With neither set, nothing
// is written and the result is still true.
bool WriteMergeOutput(const MergeSettings& settings, MergeState& s, const MergeMessage& message) {
    std::string why;
    auto cannot = [&] {
        if (message)
            message(texts::kCannotOpenOutput + " " + settings.outputFile + ": " +
                    (why.empty() ? std::string("no file name") : why));
    };
    if (settings.fpgaDump) {
        if (!WriteMergedFpgaDump(s, settings.outputFile, &why)) {
            cannot();
            return false;
        }
        return true;
    }
    if (settings.save) {
        bool ok = true;
        bool complete = true;
        bool anyBin = false;
        for (int k = 0; k < kMergeBanks; ++k)
            anyBin = anyBin || (settings.banks[static_cast<std::size_t>(k)].enable &&
                                settings.banks[static_cast<std::size_t>(k)].type == kBankBin);
        // After a size limit hit, the cut image is saved as plain bytes even if HEX was chosen.
        if (settings.outputType == kBankBin || s.sizeLimitHit) {
            ok = WriteMergedBinary(s, settings.outputFile, &why);
        } else if (anyBin) {
            // A binary bank has no records to copy, so the HEX text is made from the image.
            ok = WriteMergedHexRebuilt(s, settings.outputFile, &why);
            complete = false;
        } else {
            ok = WriteMergedHexCombined(settings, s, settings.outputFile, &why);
        }
        if (!ok) {
            cannot();
            return false;
        }
        if (complete)
            s.status = texts::kMergeComplete;
    }
    return true;
}

// Byte 0 of the file is lowestBankStart, not address 0: a start of 0x10000 and a highest byte of
// 0x100FF give 256 bytes. Gaps come out as 0xFF, and without data the file is empty.
bool WriteMergedBinary(const MergeState& s, const std::string& path, std::string* why) {
    std::string_view bytes;
    if (s.hasData && s.lowestBankStart <= s.highestWritten)
        bytes =
            std::string_view(reinterpret_cast<const char*>(s.image.data()) + s.lowestBankStart,
                             static_cast<std::size_t>(s.highestWritten - s.lowestBankStart + 1));
    return WriteFileAtomic(path, bytes, why);
}

// Walks the image from address 0 in rows of 16. The image size is a multiple of 16, so the last
// row can be read whole, with whatever lies past highestWritten being filler.
bool WriteMergedHexRebuilt(const MergeState& s, const std::string& path, std::string* why) {
    std::string out;
    if (s.hasData) {
        // A row takes 45 characters: colon 1, length 2, offset 4, type 2, data 32, checksum 2,
        // line end 2.
        out.reserve(static_cast<std::size_t>(s.highestWritten / 16 + 1) * 45);
        for (std::int64_t a = 0; a <= s.highestWritten; a += 16) {
            if (a != 0 && a % 0x10000 == 0) {
                // Type 02 reaches 1 MiB; above it the segment no longer fits in
                // four digits, so the upper address goes in a type 04 record.
                const bool linear = a >= 0x100000;
                // A segment counts units of 16 bytes, so 0x20000 becomes 2000; the linear form
                // keeps the upper 16 bits, so 0x110000 becomes 0011.
                const unsigned v =
                    linear ? static_cast<unsigned>(a >> 16) : static_cast<unsigned>(a / 16);
                out += linear ? ":02000004" : ":02000002";
                AppendHex4(out, v);
                // The checksum brings the record's byte sum to 0 modulo 256: segment 2000 gives 02
                // + 02 + 20 + 00 = 24, so DC. The outer mask turns 0x100 into 00.
                AppendHex2(out,
                           (0x100 - ((0x02 + (linear ? 4 : 2) + (v >> 8) + (v & 0xFF)) & 0xFF)) &
                               0xFF);
                out += "\r\n";
            }
            const std::uint8_t* p = s.image.data() + a;
            bool blank = true;
            for (int i = 0; i < 16; ++i)
                blank = blank && p[i] == 0xFF;
            // A row of 0xFF is left out whether it is filler or a bank's own data.
            if (blank)
                continue;
            const unsigned offset = static_cast<unsigned>(a % 0x10000);
            unsigned sum = 0x10 + (offset >> 8) + (offset & 0xFF);
            out += ":10";
            AppendHex4(out, offset);
            out += "00";
            for (int i = 0; i < 16; ++i) {
                AppendHex2(out, p[i]);
                sum += p[i];
            }
            AppendHex2(out, (0x100 - (sum & 0xFF)) & 0xFF);
            out += "\r\n";
        }
    }
    out += ":00000001FF";
    return WriteFileAtomic(path, out, why);
}

// Copies records from the input files, which are read again here, so they must still hold what
// RunMerge placed. A failed read returns before anything is written.
bool WriteMergedHexCombined(const MergeSettings& settings, const MergeState& state,
                            const std::string& path, std::string* why) {
    // Where the banks' own records would land elsewhere than in the image
    // (their own address records, a start other than k x 10000, overlapping
    // banks), the image itself is written with the address records that
    // place it: the output always holds the same bytes as the binary one.
    if (!state.combinedPlaceable || state.overlap)
        return WriteMergedHexRebuilt(state, path, why);
    std::string out;
    std::string text;
    for (int k = 0; k < kMergeBanks; ++k) {
        const MergeBank& b = settings.banks[static_cast<std::size_t>(k)];
        if (!b.enable)
            continue;
        const unsigned seg = static_cast<unsigned>(k) * 0x1000;
        out += ":02000002";
        AppendHex4(out, seg);
        // Bank 3 has segment 3000: 02 + 02 + 30 = 34, and 0x100 - 0x34 is 0xCC, the same as 0xFC -
        // 0x30.
        AppendHex2(out, (0xFC - 16 * static_cast<unsigned>(k)) & 0xFF);
        out += "\r\n";
        std::string message;
        if (!ReadInputFile(b.fileName, text, message)) {
            if (why)
                *why = message; // "Cannot read PATH: reason"
            return false;
        }
        std::size_t p = text.find(':');
        while (p != std::string::npos) {
            std::size_t e = text.find_first_of("\r\n", p + 1);
            if (e == std::string::npos)
                e = text.size();
            const std::string_view rec(text.data() + p + 1, e - p - 1);
            // Length 00, offset 0000, type 01: the bank's end record. It is not copied, because a
            // reader would stop there and miss the banks that follow; a single one closes the
            // output.
            if (rec.substr(0, 8) == "00000001") {
                out += "\r\n";
                break;
            }
            out += ':';
            out += rec;
            out += "\r\n";
            p = text.find(':', e);
        }
    }
    out += ":00000001FF\r\n";
    return WriteFileAtomic(path, out, why);
}

// The first line is address 0, whatever lowestBankStart is, and gaps appear as FF, so a line's
// position gives its address.
bool WriteMergedFpgaDump(const MergeState& s, const std::string& path, std::string* why) {
    std::string out;
    if (s.hasData) {
        out.reserve(static_cast<std::size_t>(s.highestWritten + 1) * 4);
        for (std::int64_t a = 0; a <= s.highestWritten; ++a) {
            AppendHex2(out, s.image[static_cast<std::size_t>(a)]);
            out += "\r\n";
        }
    }
    return WriteFileAtomic(path, out, why);
}

std::vector<std::string> SiblingBankFiles(const std::string& bank0Path) {
    std::vector<std::string> found;
    if (bank0Path.size() < 4)
        return found;
    const std::string ext = bank0Path.substr(bank0Path.size() - 4);
    if (ext != ".H00" && ext != ".h00")
        return found;
    const std::string stem = bank0Path.substr(0, bank0Path.size() - 4);
    for (int k = 1; k < kMergeBanks; ++k) {
        // Same case as bank 0's extension: names are case-sensitive here.
        const std::string name = stem + ext.substr(0, 2) + "0" + std::to_string(k);
        std::error_code ec;
        if (!fs::is_regular_file(name, ec))
            break;
        found.push_back(name);
    }
    return found;
}

} // namespace zu
