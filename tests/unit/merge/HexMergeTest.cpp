/*
 * Runs RunMerge on small bank files and checks the image, the bank sizes, the messages and the
 * output file it leaves. Each test fills bank slots in one MergeSettings, merges into one
 * MergeState and reads both afterwards. Settings live for the whole test, so a bank enabled for
 * one merge still takes part in the next unless the test switches it off. Two tests also put the
 * same HEX text through srec_cat as an independent reader and skip themselves where that program
 * is not installed.
 */
#include "merge/HexMerge.h"
#include "merge/IntelHex.h"
#include "merge/MergeTexts.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace zu;

namespace {

// One Intel HEX record with its sum.
std::string Rec(int type, unsigned offset, const std::vector<int>& data) {
    static const char* d = "0123456789ABCDEF";
    // Writes only the low eight bits, so the offset must fit in 16 bits and the data in 255 bytes;
    // a longer record would state a wrong length.
    auto hex2 = [&](unsigned v) { return std::string{d[(v >> 4) & 15], d[v & 15]}; };
    unsigned sum = static_cast<unsigned>(data.size()) + (offset >> 8) + (offset & 0xFF) +
                   static_cast<unsigned>(type);
    std::string s = ":" + hex2(static_cast<unsigned>(data.size())) + hex2(offset >> 8) +
                    hex2(offset & 0xFF) + hex2(static_cast<unsigned>(type));
    for (int b : data) {
        s += hex2(static_cast<unsigned>(b));
        sum += static_cast<unsigned>(b);
    }
    // The sum byte brings all bytes of the record to 0 modulo 256. Rec(0, 0, {1, 2}) adds up to 2
    // + 1 + 2 = 5, so it ends in FB: ":020000000102FB". The outer mask turns 0x100 into 00 when
    // the sum is already a multiple of 256.
    return s + hex2((0x100 - (sum & 0xFF)) & 0xFF) + "\r\n";
}
const std::string kEnd = ":00000001FF\r\n";

// GoogleTest builds a new fixture for each test, so settings and state carry over between the
// merges of one test but not between tests.
class Merge : public test::TempDirTest {
  protected:
    MergeSettings settings = DefaultMergeSettings();
    MergeState state;
    std::vector<std::string> messages;

    // Fills slot k and writes its file in one step. The start is hex text without a prefix.
    // fileName keeps the path that writeFile returns, which the tests need to build the expected
    // messages.
    void bank(int k, const std::string& start, int type, const std::string& name,
              const std::string& bytes) {
        auto& b = settings.banks[static_cast<std::size_t>(k)];
        b.enable = true;
        b.start = start;
        b.type = type;
        b.fileName = writeFile(name, bytes);
    }
    // Only the messages are cleared here. The state goes in as the last merge left it, so tests
    // that merge repeatedly also check that RunMerge resets its flags, notes and status.
    bool merge() {
        messages.clear();
        return RunMerge(settings, state, [&](const std::string& m) { messages.push_back(m); });
    }
    // There is no bounds check: the address must lie inside the image.
    std::uint8_t at(std::int64_t a) const { return state.image[static_cast<std::size_t>(a)]; }

    // srec_cat's reading of a HEX file: addresses [0, end) with 0xFF where
    // the file holds nothing. Empty when srec_cat refuses the file.
    std::string srecImage(const std::string& hexPath, std::int64_t end) {
        // The output of an earlier call is removed first, so a stale file can't be taken for this
        // run's result.
        const std::string out = pathOf("srec.bin");
        std::filesystem::remove(out);
        const std::string range = "0 " + std::to_string(end);
        // The crop drops data outside [0, end) and the fill then pads every gap with FF, so the
        // binary is exactly end bytes long and can be compared with ours(end) directly.
        const std::string cmd = "srec_cat '" + hexPath + "' -intel -crop " + range +
                                " -fill 0xFF " + range + " -o '" + out + "' -binary 2>/dev/null";
        if (std::system(cmd.c_str()) != 0)
            return {};
        return readFile(out);
    }
    // The first end bytes of the merged image, as a string to match srecImage. The end is
    // exclusive, so callers pass the highest address plus one.
    std::string ours(std::int64_t end) const {
        return std::string(reinterpret_cast<const char*>(state.image.data()),
                           static_cast<std::size_t>(end));
    }
    // The shell gives a nonzero status when it can't find the program, so this needs no search of
    // the path.
    static bool haveSrecCat() { return std::system("srec_cat --version >/dev/null 2>&1") == 0; }
};

} // namespace

// Having nothing to merge returns false but is not reported: the message list stays empty.
TEST_F(Merge, NoEnabledBankMergesNothing) {
    EXPECT_FALSE(merge());
    EXPECT_FALSE(state.hasData);
    EXPECT_EQ(state.highestWritten, 0);
    EXPECT_TRUE(messages.empty());
}

TEST_F(Merge, BinBankSetsItsSizeAndTheHighestAddress) {
    bank(0, "000000", kBankHex, "a.hex", Rec(0, 0x10, {1, 2, 3}) + kEnd);
    bank(1, "020000", kBankBin, "b.bin", std::string(0x100, '\x5A'));
    EXPECT_TRUE(merge());
    // A binary bank's size is its file length, and the highest address is inclusive: 0x20000 +
    // 0x100 - 1 = 0x200FF.
    EXPECT_EQ(state.bankSize[1], 0x100);
    EXPECT_EQ(state.highestWritten, 0x200FF);
    // The size counts from the bank's start, not from its first data byte: three bytes at 0x10 end
    // at 0x13.
    EXPECT_EQ(state.bankSize[0], 0x13) << "a hex bank ends with its own data";
    EXPECT_EQ(at(0x10), 1);
    EXPECT_EQ(at(0x12), 3);
    EXPECT_EQ(at(0x13), 0xFF);
    EXPECT_EQ(at(0x20000), 0x5A);
    EXPECT_EQ(state.lowestBankStart, 0);
}

TEST_F(Merge, HexBankBelowAHigherBankSpansOnlyItsOwnData) {
    // Flash between banks that no file covers is neither erased nor written.
    bank(0, "080000", kBankBin, "a.bin", std::string(0x300, '\x11'));
    bank(1, "010000", kBankHex, "b.hex", Rec(0, 0, {7}) + Rec(0, 0x20, {8}) + kEnd);
    EXPECT_TRUE(merge());
    // The last byte sits at offset 0x20, so the size is 0x21. The hole from 1 to 0x1F counts, but
    // the space up to bank 0 at 0x80000 does not.
    EXPECT_EQ(state.bankSize[1], 0x21);
    EXPECT_EQ(state.bankSize[0], 0x300);
    EXPECT_EQ(state.highestWritten, 0x802FF);
}

TEST_F(Merge, SegmentsPlaceDataAsSrecCatReadsIt) {
    if (!haveSrecCat())
        GTEST_SKIP() << "srec_cat is not installed";
    std::vector<int> row(16);
    for (int i = 0; i < 16; ++i)
        row[static_cast<std::size_t>(i)] = 0x30 + i;
    // The highest address tells the readings apart. A 02 record holding 0x1000 means base 0x10000,
    // so two bytes there end at 0x10001. Sixteen bytes at FFF8 reach 0x10007 when addressing is
    // linear, but inside a segment the last eight land on 0 to 7 and the highest stays FFFF.
    struct Case {
        const char* what;
        std::string text;
        std::int64_t highest; // after the merge, bank 0 at 0
    };
    const std::vector<Case> cases = {
        // Data before any address record is segment 0: nothing moves.
        {"implied segment 0", Rec(0, 0, row) + Rec(2, 0, {0x10, 0x00}) + Rec(0, 0, {1, 2}) + kEnd,
         0x10001},
        // Our own rebuilt output has this form above 64 KiB.
        {"implied segment 0, data up to FFFF",
         Rec(0, 0xFFF0, row) + Rec(2, 0, {0x10, 0x00}) + Rec(0, 0x0, row) + kEnd, 0x1000F},
        // An address record applies to the records after it only.
        {"02 after all data", Rec(0, 0, row) + Rec(2, 0, {0x10, 0x00}) + kEnd, 0xF},
        // A record crossing offset FFFF wraps inside its segment.
        {"wrap in segment 0", Rec(2, 0, {0x00, 0x00}) + Rec(0, 0xFFF8, row) + kEnd, 0xFFFF},
        {"no wrap without 02", Rec(0, 0xFFF8, row) + kEnd, 0x10007},
        {"no wrap under 04", Rec(4, 0, {0x00, 0x00}) + Rec(0, 0xFFF8, row) + kEnd, 0x10007},
    };
    for (const auto& c : cases) {
        bank(0, "000000", kBankHex, "a.hex", c.text);
        EXPECT_TRUE(merge()) << c.what;
        EXPECT_EQ(state.highestWritten, c.highest) << c.what;
        EXPECT_EQ(state.bankSize[0], c.highest + 1) << c.what;
        EXPECT_FALSE(state.overlap) << c.what;
        // The end is the highest address plus one, so the last merged byte is part of the
        // comparison.
        const std::string srec = srecImage(settings.banks[0].fileName, c.highest + 1);
        // An empty result means that srec_cat refused the text; stopping here keeps that apart
        // from a difference in the bytes.
        ASSERT_FALSE(srec.empty()) << c.what;
        EXPECT_TRUE(srec == ours(c.highest + 1)) << c.what;
    }
    // The same wrapping record in a segment of bank 1 (no shift there).
    settings.banks[0].enable = false;
    // The segment base is 0x10000. Bytes 30 to 37 fill 1FFF8 to 1FFFF, and the ninth byte, 38,
    // wraps to 10000.
    bank(1, "000000", kBankHex, "b.hex", Rec(2, 0, {0x10, 0x00}) + Rec(0, 0xFFF8, row) + kEnd);
    EXPECT_TRUE(merge());
    EXPECT_EQ(state.highestWritten, 0x1FFFF);
    EXPECT_EQ(at(0x10000), 0x38) << "the wrapped part is at the segment's offset 0";
    EXPECT_TRUE(srecImage(settings.banks[1].fileName, 0x20000) == ours(0x20000));
}

TEST_F(Merge, ReaderRefusesADamagedEndRecordAndNotesOverlappingRecords) {
    // The second record is an end record with a data byte. Its sum is right, yet it is refused,
    // and the valid records after it do not rescue the file.
    bank(0, "000000", kBankHex, "a.hex", Rec(0, 0, {1}) + Rec(1, 0, {2}) + Rec(0, 4, {3}) + kEnd);
    EXPECT_FALSE(merge());
    EXPECT_EQ(messages, std::vector<std::string>{texts::kInputFormatError + " [Bank 0, line 2] in " +
                                                 settings.banks[0].fileName});

    // Byte 2 is given by both records. An overlap inside one file is a note rather than an error,
    // and it carries the same text as an overlap between banks.
    bank(0, "000000", kBankHex, "a.hex", Rec(0, 0, {1, 2, 3}) + Rec(0, 2, {9}) + kEnd);
    EXPECT_TRUE(merge());
    EXPECT_TRUE(state.overlap);
    EXPECT_EQ(state.notes, std::vector<std::string>{texts::kBanksOverlap});
}

TEST_F(Merge, BankZeroSegmentMovesOnlyItsOwnDataDown) {
    // All of bank 0's data sits above a 02 record with base 0x10000, so the bank moves down by
    // that much: 0x18000 becomes 0x8000, and the size is 0x8001. Data ahead of the first address
    // record would have kept everything in place.
    bank(0, "000000", kBankHex, "a.hex",
         Rec(2, 0, {0x10, 0x00}) + Rec(0, 0, {1, 2}) + Rec(0, 0x8000, {3}) + kEnd);
    bank(1, "030000", kBankBin, "b.bin", "\x44");
    EXPECT_TRUE(merge());
    EXPECT_EQ(at(0), 1);
    EXPECT_EQ(at(1), 2);
    EXPECT_EQ(at(0x8000), 3);
    EXPECT_EQ(at(0x10000), 0xFF) << "what the move vacated is erased";
    EXPECT_EQ(at(0x18000), 0xFF);
    EXPECT_EQ(at(0x30000), 0x44) << "other banks stay at their starts";
    EXPECT_EQ(state.bankSize[0], 0x8001);
    EXPECT_EQ(state.highestWritten, 0x30000);
}

TEST_F(Merge, ReaderTakesEveryLineEndAndSkipsStartAddressRecords) {
    // Text before the first colon is skipped. The 03 and 05 records carry start addresses and
    // place no data. The 04 record holds 2, so the byte at offset 4 lands at 0x20004; unlike a 02
    // segment, this does not move bank 0 down.
    for (const std::string eol : {"\r\n", "\n", "\r"}) {
        std::string text = "junk before\n";
        for (const std::string& r : {Rec(3, 0, {0, 0, 0, 0}), Rec(4, 0, {0, 2}), Rec(0, 4, {9}),
                                     Rec(5, 0, {0, 0, 0, 0}), kEnd})
            text += r.substr(0, r.size() - 2) + eol;
        bank(0, "000000", kBankHex, "a.hex", text);
        EXPECT_TRUE(merge()) << (messages.empty() ? "" : messages[0]);
        EXPECT_EQ(at(0x20004), 9);
    }
}

struct BadHex {
    const char* what;
    std::string text;
    std::string message;
};

// Every refusal names the bank, the line where there is one, and the file.
TEST_F(Merge, BadHexFilesAreRefusedWithBankAndLine) {
    const std::string good = Rec(0, 0, {1, 2});
    std::string badSum = good;
    // Character 10 is the low digit of the first data byte. 01 becomes 0F while the sum byte stays
    // FB, so only the checksum is wrong.
    badSum[10] = 'F';
    const std::vector<BadHex> cases = {
        {"no colon", "hello\r\n", texts::kInputFormatError + ": not an Intel HEX file [Bank 2]"},
        {"bad sum", good + badSum + kEnd, texts::kInputChecksumError + " [Bank 2, line 2]"},
        {"short record", good + ":0400000001\r\n" + kEnd,
         texts::kInputFormatError + " [Bank 2, line 2]"},
        {"no end record", good + good, texts::kInputFormatError + " [Bank 2, line 3]"},
        {"type 6", good + Rec(6, 0, {}) + kEnd,
         texts::kHexFormatErrorPrefix + "6) [Bank 2, line 2]"},
        {"not hex", ":02000000G1020000\r\n" + kEnd, texts::kInputFormatError + " [Bank 2, line 1]"},
        {"trailing junk", good + "x" + kEnd, texts::kInputFormatError + " [Bank 2, line 2]"},
        {"past 16 MiB", Rec(4, 0, {0x01, 0x00}) + good + kEnd,
         texts::kAddressBeyondImage + " [Bank 2, line 2]"},
    };
    for (const auto& c : cases) {
        bank(2, "000000", kBankHex, "bad.hex", c.text);
        EXPECT_FALSE(merge()) << c.what;
        // Exactly one message per refusal; the assert also guards the access to messages[0].
        ASSERT_EQ(messages.size(), 1u) << c.what;
        EXPECT_EQ(messages[0], c.message + " in " + settings.banks[2].fileName) << c.what;
        EXPECT_TRUE(state.error) << c.what;
        EXPECT_FALSE(state.usable()) << c.what;
    }
    // A very long run without a colon, then a malformed record, must still end in an ordinary
    // refusal.
    bank(2, "000000", kBankHex, "bad.hex", std::string(10'000'000, 'g') + ":zz");
    EXPECT_FALSE(merge());
}

TEST_F(Merge, StartAndFileProblemsEndTheMergeWithNothingMerged) {
    bank(1, "FFFFFFFFFF", kBankBin, "a.bin", "x");
    EXPECT_FALSE(merge());
    EXPECT_EQ(messages,
              std::vector<std::string>{"Offset range is not correct.[1] start FFFFFFFFFF of " +
                                       settings.banks[1].fileName + " is past FFFFFF"});
    // 0x1000000 is the smallest start that is refused, one above FFFFFF.
    bank(1, "1000000", kBankBin, "a.bin", "x");
    EXPECT_FALSE(merge());
    bank(1, "0", kBankBin, "a.bin", "x");
    // bank() always writes a file, so the name is replaced afterwards to point at one that does
    // not exist.
    settings.banks[1].fileName = pathOf("missing.bin");
    EXPECT_FALSE(merge());
    EXPECT_EQ(messages, std::vector<std::string>{"Cannot open file.[1] " + pathOf("missing.bin") +
                                                 ": No such file or directory"});
    // An empty name gives the path of the test's own folder, which exists but can't be read as a
    // file.
    settings.banks[1].fileName = pathOf("");
    EXPECT_FALSE(merge());
    EXPECT_EQ(messages,
              std::vector<std::string>{"Cannot open file.[1] " + pathOf("") + ": Is a directory"});
    EXPECT_FALSE(state.hasData);
    EXPECT_EQ(ParseBankStart("1g2 9"), 0x102u) << "a non-digit counts as 0, a space ends";
}

TEST_F(Merge, SizeLimitCutsAndRefusesLaterBinBanks) {
    // The bank would end at 0x1000010, so only 0x10 of its 0x20 bytes fit below 0x1000000. Those
    // stay in the image, although the merge returns false.
    bank(0, "FFFFF0", kBankBin, "a.bin", std::string(0x20, '\x01'));
    bank(1, "000000", kBankBin, "b.bin", "\x02");
    bank(2, "000010", kBankBin, "c.bin", "\x03");
    EXPECT_FALSE(merge());
    EXPECT_TRUE(state.sizeLimitHit);
    EXPECT_EQ(state.bankSize[0], 0x10);
    EXPECT_EQ(state.highestWritten, 0xFFFFFF);
    EXPECT_EQ(at(0), 0xFF) << "no bank after the limit was merged";
    EXPECT_EQ(messages.front(),
              texts::kTotalSizeOver + " [Bank 0] in " + settings.banks[0].fileName);
}

TEST_F(Merge, EmptyBanksAndOverlapsAreNoted) {
    // Bank 0 covers 0 to 1F and bank 1 covers 10 to 2F, so 10 to 1F is written twice. The empty
    // bank does not fail the merge; its note comes before the overlap note.
    bank(0, "000000", kBankBin, "a.bin", std::string(0x20, '\x01'));
    bank(1, "000010", kBankBin, "b.bin", std::string(0x20, '\x02'));
    bank(2, "000100", kBankBin, "c.bin", "");
    EXPECT_TRUE(merge());
    EXPECT_TRUE(state.overlap);
    EXPECT_EQ(at(0x10), 2) << "the later bank wins";
    EXPECT_EQ(state.bankSize[2], 0);
    EXPECT_EQ(state.notes, (std::vector<std::string>{"Bank 2 is empty: " + settings.banks[2].fileName,
                                                     texts::kBanksOverlap}));
}

TEST_F(Merge, WritesEachOutput) {
    bank(0, "000000", kBankHex, "a.hex", Rec(0, 0x0, {0xA0, 0xA1}) + kEnd);
    bank(1, "010000", kBankHex, "b.hex", Rec(0, 0x0, {0xB0}) + kEnd);
    settings.save = true;
    settings.outputFile = pathOf("out.hex");
    EXPECT_TRUE(merge());
    EXPECT_EQ(state.status, texts::kMergeComplete);
    // With HEX banks only, the output is the banks' own records, each bank under a 02 record for
    // its start: 010000 gives segment 1000, with sum byte 100 - (02 + 02 + 10) = EC. Rec already
    // ends its line, so the extra line end leaves a blank line after each bank.
    EXPECT_EQ(readFile(settings.outputFile), ":020000020000FC\r\n" + Rec(0, 0, {0xA0, 0xA1}) +
                                                 "\r\n" + ":020000021000EC\r\n" +
                                                 Rec(0, 0, {0xB0}) + "\r\n" + kEnd);

    // One binary bank is enough to change the output: the HEX text is now rebuilt from the image.
    // The file is written again under the same name, so bank 1 still points at it.
    settings.banks[1].type = kBankBin;
    writeFile("b.hex", "\xB0");
    EXPECT_TRUE(merge());
    EXPECT_EQ(state.status, "");
    std::vector<int> row0(16, 0xFF), row1(16, 0xFF);
    row0[0] = 0xA0;
    row0[1] = 0xA1;
    row1[0] = 0xB0;
    // Rebuilt rows are 16 bytes wide and padded with FF, rows holding only FF are left out, and no
    // line end follows the end record.
    EXPECT_EQ(readFile(settings.outputFile),
              Rec(0, 0, row0) + ":020000021000EC\r\n" + Rec(0, 0, row1) + ":00000001FF");

    settings.outputType = kBankBin;
    EXPECT_TRUE(merge());
    // The binary output runs from 0 to the highest address, 0x10000, so it is 0x10001 bytes long
    // with FF in the gap.
    std::string bin(0x10001, '\xFF');
    bin[0] = '\xA0';
    bin[1] = '\xA1';
    bin[0x10000] = '\xB0';
    EXPECT_EQ(readFile(settings.outputFile), bin);

    // The dump takes precedence over the binary output type still set above. With bank 1 off the
    // highest address is 1, which gives two lines of one byte each.
    settings.fpgaDump = true;
    settings.banks[1].enable = false;
    EXPECT_TRUE(merge());
    EXPECT_EQ(readFile(settings.outputFile), "A0\r\nA1\r\n");
}

TEST_F(Merge, RebuiltHexAboveOneMebibyteUsesLinearRecords) {
    bank(0, "000000", kBankBin, "a.bin", "\x01");
    bank(1, "123450", kBankBin, "b.bin", "\x02");
    settings.save = true;
    settings.outputFile = pathOf("out.hex");
    EXPECT_TRUE(merge());
    const std::string out = readFile(settings.outputFile);
    // Segment F000 starts at F0000, the last 64 KiB below 1 MiB. Its record is written although no
    // bank has data there.
    EXPECT_NE(out.find(":02000002F000"), std::string::npos);
    // 0x123450 splits into upper half 0012 and offset 3450. The sum byte is 100 - (02 + 04 + 12) =
    // E8.
    EXPECT_NE(out.find(":020000040012E8\r\n" + Rec(0, 0x3450,
                                                   [] {
                                                       std::vector<int> r(16, 0xFF);
                                                       r[0] = 2;
                                                       return r;
                                                   }())),
              std::string::npos);
    // Read back as bank 0, the file gives the same image: its data below
    // the first address record is segment 0, so nothing moves.
    MergeSettings again = DefaultMergeSettings();
    again.banks[0] = {true, "0", kBankHex, settings.outputFile};
    MergeState back;
    // The message callback may be null.
    EXPECT_TRUE(RunMerge(again, back, nullptr));
    EXPECT_EQ(back.image, state.image);
}

TEST_F(Merge, CombinedHexHoldsTheBinaryOutputsBytes) {
    if (!haveSrecCat())
        GTEST_SKIP() << "srec_cat is not installed";
    // Files as srec_cat writes them: each opens with its own 04 record.
    const std::string lin0 = Rec(4, 0, {0, 0});
    // Both files open with an 04 record of 0. Copied unchanged into the combined file, it would
    // put bank 1's byte at 0 instead of 0x10000.
    bank(0, "000000", kBankHex, "a.hex", lin0 + Rec(0, 0, {0xA0, 0xA1}) + kEnd);
    bank(1, "010000", kBankHex, "b.hex", lin0 + Rec(0, 0, {0xB0}) + kEnd);
    // One at a start other than k x 10000, and one with a 02 record.
    bank(2, "031000", kBankHex, "c.hex", Rec(0, 0x10, {0xC0}) + kEnd);
    // Segment 4000 is base 0x40000, so the byte belongs at 0x40020. Bank 2's byte belongs at
    // 0x31000 + 0x10 = 0x31010.
    bank(3, "000000", kBankHex, "d.hex", Rec(2, 0, {0x40, 0x00}) + Rec(0, 0x20, {0xD0}) + kEnd);
    settings.save = true;
    settings.outputFile = pathOf("out.hex");
    ASSERT_TRUE(merge()) << (messages.empty() ? "" : messages[0]);
    EXPECT_EQ(state.status, texts::kMergeComplete);
    EXPECT_EQ(at(0x10000), 0xB0);
    EXPECT_EQ(at(0x31010), 0xC0);
    EXPECT_EQ(at(0x40020), 0xD0);
    const std::int64_t end = state.highestWritten + 1;
    const std::string srec = srecImage(settings.outputFile, end);
    ASSERT_FALSE(srec.empty()) << "srec_cat refuses " << readFile(settings.outputFile);
    EXPECT_TRUE(srec == ours(end));

    // The same banks saved as binary must equal what srec_cat read from the HEX output, so both
    // output types hold the same bytes.
    settings.outputType = kBankBin;
    settings.outputFile = pathOf("out.bin");
    ASSERT_TRUE(merge());
    EXPECT_TRUE(readFile(settings.outputFile) == srec);
}

TEST_F(Merge, OutputThatCannotBeWrittenLeavesTheOldFile) {
    bank(0, "000000", kBankBin, "a.bin", "\x01");
    settings.save = true;
    // The folder does not exist, so the save fails after a good merge; that alone makes the merge
    // return false and sets the error flag.
    settings.outputFile = pathOf("nofolder/out.bin");
    EXPECT_FALSE(merge());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0],
              "Cannot open output file " + settings.outputFile + ": No such file or directory");
    EXPECT_TRUE(state.error);
}

TEST_F(Merge, BankZeroH00FindsItsSiblingsUntilOneIsMissing) {
    const std::string h0 = writeFile("fw.H00", "");
    writeFile("fw.H01", "");
    writeFile("fw.H02", "");
    writeFile("fw.H04", "");
    // The search stops at the first gap: H03 is missing, so H04 is not listed although it exists.
    EXPECT_EQ(SiblingBankFiles(h0), (std::vector<std::string>{pathOf("fw.H01"), pathOf("fw.H02")}));
    EXPECT_TRUE(SiblingBankFiles(writeFile("fw.hex", "")).empty());
}

// Case does not matter, numbered extensions count as HEX only up to h07, and a name without a dot
// has no extension and falls back to binary.
TEST(BankType, FollowsTheExtension) {
    EXPECT_EQ(BankTypeForFileName("a.HEX"), kBankHex);
    EXPECT_EQ(BankTypeForFileName("a.ihx"), kBankHex);
    EXPECT_EQ(BankTypeForFileName("a.h07"), kBankHex);
    EXPECT_EQ(BankTypeForFileName("a.h08"), kBankBin);
    EXPECT_EQ(BankTypeForFileName("a.bin"), kBankBin);
    EXPECT_EQ(BankTypeForFileName("hex"), kBankBin);
}
