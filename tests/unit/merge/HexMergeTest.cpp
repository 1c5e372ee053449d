#include "merge/HexMerge.h"
#include "merge/IntelHex.h"
#include "merge/MergeTexts.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace zu;

namespace {

// One Intel HEX record with its sum.
std::string Rec(int type, unsigned offset, const std::vector<int>& data) {
    static const char* d = "0123456789ABCDEF";
    auto hex2 = [&](unsigned v) { return std::string{d[(v >> 4) & 15], d[v & 15]}; };
    unsigned sum = static_cast<unsigned>(data.size()) + (offset >> 8) + (offset & 0xFF) +
                   static_cast<unsigned>(type);
    std::string s = ":" + hex2(static_cast<unsigned>(data.size())) + hex2(offset >> 8) +
                    hex2(offset & 0xFF) + hex2(static_cast<unsigned>(type));
    for (int b : data) {
        s += hex2(static_cast<unsigned>(b));
        sum += static_cast<unsigned>(b);
    }
    return s + hex2((0x100 - (sum & 0xFF)) & 0xFF) + "\r\n";
}
const std::string kEnd = ":00000001FF\r\n";

class Merge : public test::TempDirTest {
  protected:
    MergeSettings settings = DefaultMergeSettings();
    MergeState state;
    std::vector<std::string> messages;

    void bank(int k, const std::string& start, int type, const std::string& name,
              const std::string& bytes) {
        auto& b = settings.banks[static_cast<std::size_t>(k)];
        b.enable = true;
        b.start = start;
        b.type = type;
        b.fileName = writeFile(name, bytes);
    }
    bool merge() {
        messages.clear();
        return RunMerge(settings, state, [&](const std::string& m) { messages.push_back(m); });
    }
    std::uint8_t at(std::int64_t a) const { return state.image[static_cast<std::size_t>(a)]; }
};

} // namespace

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
    EXPECT_EQ(state.bankSize[1], 0x100);
    EXPECT_EQ(state.highestWritten, 0x200FF);
    EXPECT_EQ(state.bankSize[0], 0x13) << "a hex bank reaches the highest address so far";
    EXPECT_EQ(at(0x10), 1);
    EXPECT_EQ(at(0x12), 3);
    EXPECT_EQ(at(0x13), 0xFF);
    EXPECT_EQ(at(0x20000), 0x5A);
    EXPECT_EQ(state.lowestBankStart, 0);
}

TEST_F(Merge, HexBankBelowAnEarlierHigherBankCoversIt) {
    bank(0, "010000", kBankBin, "a.bin", std::string(0x10, '\x11'));
    bank(1, "000000", kBankHex, "b.hex", Rec(0, 0, {7}) + kEnd);
    EXPECT_TRUE(merge());
    EXPECT_EQ(state.bankSize[1], 0x1000F + 1);
}

TEST_F(Merge, BankZeroSegmentMovesOnlyItsOwnDataDown) {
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

TEST_F(Merge, BadHexFilesAreRefusedWithBankAndLine) {
    const std::string good = Rec(0, 0, {1, 2});
    std::string badSum = good;
    badSum[10] = 'F';
    const std::vector<BadHex> cases = {
        {"no colon", "hello\r\n", texts::kInputFormatError + " [Bank 2, line 2]"},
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
        ASSERT_EQ(messages.size(), 1u) << c.what;
        EXPECT_EQ(messages[0], c.message) << c.what;
        EXPECT_TRUE(state.error) << c.what;
        EXPECT_FALSE(state.usable()) << c.what;
    }
    bank(2, "000000", kBankHex, "bad.hex", std::string(10'000'000, 'g') + ":zz");
    EXPECT_FALSE(merge());
}

TEST_F(Merge, StartAndFileProblemsEndTheMergeWithNothingMerged) {
    bank(1, "FFFFFFFFFF", kBankBin, "a.bin", "x");
    EXPECT_FALSE(merge());
    EXPECT_EQ(messages, std::vector<std::string>{"Offset range is not correct.[1]"});
    bank(1, "1000000", kBankBin, "a.bin", "x");
    EXPECT_FALSE(merge());
    bank(1, "0", kBankBin, "a.bin", "x");
    settings.banks[1].fileName = pathOf("missing.bin");
    EXPECT_FALSE(merge());
    EXPECT_EQ(messages, std::vector<std::string>{"Cannot open file.[1]"});
    EXPECT_FALSE(state.hasData);
    EXPECT_EQ(ParseBankStart("1g2 9"), 0x102u) << "a non-digit counts as 0, a space ends";
}

TEST_F(Merge, SizeLimitCutsAndRefusesLaterBinBanks) {
    bank(0, "FFFFF0", kBankBin, "a.bin", std::string(0x20, '\x01'));
    bank(1, "000000", kBankBin, "b.bin", "\x02");
    bank(2, "000010", kBankBin, "c.bin", "\x03");
    EXPECT_FALSE(merge());
    EXPECT_TRUE(state.sizeLimitHit);
    EXPECT_EQ(state.bankSize[0], 0x10);
    EXPECT_EQ(state.highestWritten, 0xFFFFFF);
    EXPECT_EQ(at(0), 0xFF) << "no bank after the limit was merged";
    EXPECT_EQ(messages.front(), texts::kTotalSizeOver);
}

TEST_F(Merge, EmptyBanksAndOverlapsAreNoted) {
    bank(0, "000000", kBankBin, "a.bin", std::string(0x20, '\x01'));
    bank(1, "000010", kBankBin, "b.bin", std::string(0x20, '\x02'));
    bank(2, "000100", kBankBin, "c.bin", "");
    EXPECT_TRUE(merge());
    EXPECT_TRUE(state.overlap);
    EXPECT_EQ(at(0x10), 2) << "the later bank wins";
    EXPECT_EQ(state.bankSize[2], 0);
    EXPECT_EQ(state.notes.size(), 2u);
}

TEST_F(Merge, WritesEachOutput) {
    bank(0, "000000", kBankHex, "a.hex", Rec(0, 0x0, {0xA0, 0xA1}) + kEnd);
    bank(1, "010000", kBankHex, "b.hex", Rec(0, 0x0, {0xB0}) + kEnd);
    settings.save = true;
    settings.outputFile = pathOf("out.hex");
    EXPECT_TRUE(merge());
    EXPECT_EQ(state.status, texts::kMergeComplete);
    EXPECT_EQ(readFile(settings.outputFile), ":020000020000FC\r\n" + Rec(0, 0, {0xA0, 0xA1}) +
                                                 "\r\n" + ":020000021000EC\r\n" +
                                                 Rec(0, 0, {0xB0}) + "\r\n" + kEnd);

    settings.banks[1].type = kBankBin;
    writeFile("b.hex", "\xB0");
    EXPECT_TRUE(merge());
    EXPECT_EQ(state.status, "");
    std::vector<int> row0(16, 0xFF), row1(16, 0xFF);
    row0[0] = 0xA0;
    row0[1] = 0xA1;
    row1[0] = 0xB0;
    EXPECT_EQ(readFile(settings.outputFile),
              Rec(0, 0, row0) + ":020000021000EC\r\n" + Rec(0, 0, row1) + ":00000001FF");

    settings.outputType = kBankBin;
    EXPECT_TRUE(merge());
    std::string bin(0x10001, '\xFF');
    bin[0] = '\xA0';
    bin[1] = '\xA1';
    bin[0x10000] = '\xB0';
    EXPECT_EQ(readFile(settings.outputFile), bin);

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
    EXPECT_NE(out.find(":02000002F000"), std::string::npos);
    EXPECT_NE(out.find(":020000040012E8\r\n" + Rec(0, 0x3450,
                                                   [] {
                                                       std::vector<int> r(16, 0xFF);
                                                       r[0] = 2;
                                                       return r;
                                                   }())),
              std::string::npos);
    // Read back, the file gives the same image (as bank 1: bank 0 would be
    // moved down by its lowest segment).
    MergeSettings again = DefaultMergeSettings();
    again.banks[1] = {true, "0", kBankHex, settings.outputFile};
    MergeState back;
    EXPECT_TRUE(RunMerge(again, back, nullptr));
    EXPECT_EQ(back.image, state.image);
}

TEST_F(Merge, OutputThatCannotBeWrittenLeavesTheOldFile) {
    bank(0, "000000", kBankBin, "a.bin", "\x01");
    settings.save = true;
    settings.outputFile = pathOf("nofolder/out.bin");
    EXPECT_FALSE(merge());
    EXPECT_EQ(messages, std::vector<std::string>{texts::kCannotOpenOutput});
    EXPECT_TRUE(state.error);
}

TEST_F(Merge, BankZeroH00FindsItsSiblingsUntilOneIsMissing) {
    const std::string h0 = writeFile("fw.H00", "");
    writeFile("fw.H01", "");
    writeFile("fw.H02", "");
    writeFile("fw.H04", "");
    EXPECT_EQ(SiblingBankFiles(h0), (std::vector<std::string>{pathOf("fw.H01"), pathOf("fw.H02")}));
    EXPECT_TRUE(SiblingBankFiles(writeFile("fw.hex", "")).empty());
}

TEST(BankType, FollowsTheExtension) {
    EXPECT_EQ(BankTypeForFileName("a.HEX"), kBankHex);
    EXPECT_EQ(BankTypeForFileName("a.ihx"), kBankHex);
    EXPECT_EQ(BankTypeForFileName("a.h07"), kBankHex);
    EXPECT_EQ(BankTypeForFileName("a.h08"), kBankBin);
    EXPECT_EQ(BankTypeForFileName("a.bin"), kBankBin);
    EXPECT_EQ(BankTypeForFileName("hex"), kBankBin);
}
