/*
 * Sends gamma tables to the chip as register command lines and reads them back. Writing has two
 * stages: WriteSteps builds the complete list of lines for the chip kind, then RunWriteSteps sends
 * it through callbacks, so the list itself needs no board. Reading goes entry by entry over the
 * link, each read waiting for its own answer. For generic chips both directions select the control
 * page first, then the table through the control register, then the address, and only then touch
 * the data.
 */
#include "gamma/GammaTransfer.h"

#include "board/Pump.h"
#include "board/ReadBack.h"
#include "board/RegisterCommands.h"
#include "board/ReplyRing.h"
#include "board/SendEngine.h"

#include <cstdio>

namespace zu::gamma {

namespace {

constexpr int kSettleMs = 10;

// Only the low byte is kept, so the result is always two digits: 5 gives "05".
std::string Upper2(int v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02X", static_cast<unsigned>(v) & 0xFFu);
    return buf;
}

} // namespace

std::vector<GammaStep> GenericWriteSteps(const ChipParams& chip, int device,
                                         const GammaTables& tables, bool tenBit, bool enable) {
    std::vector<GammaStep> steps;
    steps.push_back({WriteCommandLine(device, chip.pageReg, chip.controlPage), kSettleMs, -1});
    // Compared as they will be sent: 10-bit tables that differ only in their
    // low bits still get three passes.
    const bool one = tables.identical(tenBit);
    const int passes = one ? 1 : 3;
    for (int pass = 0; pass < passes; ++pass) {
        const int colour = one ? kRed : pass;
        const int select = one ? 0 : pass + 1;
        // With gamma enabled, three passes write 0xE9, 0xEA and 0xEB for red, green and blue, and
        // a single pass for equal tables writes 0xE8.
        const int control = (enable ? 0xE0 : 0x00) | 0x08 | select;
        steps.push_back({WriteCommandLine(device, chip.control, control), 0, -1});
        steps.push_back({WriteCommandLine(device, chip.address, 0), 0, -1});
        for (int level = 0; level < kLevels; ++level) {
            // A single pass counts in threes, so its last entry reports 765 and progress keeps the
            // 0..767 scale of three passes.
            const int position = one ? (pass * 256 + level) * 3 : pass * 256 + level;
            if (tenBit) {
                const int v = tables.t10[colour][level];
                // The high bits go first: 1000 (0x3E8) is sent as 0x03, then 0xE8. Only the second
                // line carries a position, so a cancel cannot fall between the two halves.
                steps.push_back({WriteCommandLine(device, chip.data, (v >> 8) & 0x03), 0, -1});
                steps.push_back({WriteCommandLine(device, chip.data + 1, v & 0xFF), 0, position});
            } else {
                steps.push_back(
                    {WriteCommandLine(device, chip.data, tables.t8[colour][level]), 0, position});
            }
        }
    }
    return steps;
}

std::vector<GammaStep> SpecialWriteSteps(int device, const GammaTables& tables) {
    std::vector<GammaStep> steps;
    const std::string d = Upper2(device);
    for (const char* suffix : {" ff 0f\r"})
        steps.push_back({") " + d + suffix, 0, -1});
    for (const char* suffix : {" 18 44 08\r", " 28 10 02\r"})
        steps.push_back({"b " + d + suffix, 0, -1});
    for (const char* suffix :
         {" 29 01\r", " 2b 01\r", " 23 00\r", " 22 00\r", " 21 00\r", " 20 00\r"})
        steps.push_back({") " + d + suffix, 0, -1});
    for (int colour = 0; colour < kColours; ++colour) {
        for (int level = 0; level < kLevels; ++level) {
            // Here the low byte goes first: 1000 sends 0xE8 to register 0x24, then 0x03 to 0x25.
            // All three colours are sent even when they are equal.
            const int v = tables.t10[colour][level];
            steps.push_back({WriteCommandLine(device, 0x24, v & 0xFF), 0, -1});
            steps.push_back(
                {WriteCommandLine(device, 0x25, (v >> 8) & 0xFF), 0, colour * 256 + level});
        }
    }
    return steps;
}

// A special chip gets the 10-bit tables whatever the bit mode; tenBit and enable have no effect on
// it.
std::vector<GammaStep> WriteSteps(const ChipParams& chip, int device, const GammaTables& tables,
                                  bool tenBit, bool enable) {
    return chip.special ? SpecialWriteSteps(device, tables)
                        : GenericWriteSteps(chip, device, tables, tenBit, enable);
}

WriteResult RunWriteSteps(const std::vector<GammaStep>& steps,
                          const std::function<bool(const std::string&)>& send,
                          const std::function<void(int ms)>& sleep, const std::atomic<bool>& cancel,
                          const std::function<void(int)>& progress) {
    WriteResult r;
    for (const GammaStep& s : steps) {
        // The first failed line ends the run, and the entries sent before it are not taken back.
        if (!send(s.line)) {
            r.end = TransferEnd::NoAnswer;
            r.failedLine = s.line;
            return r;
        }
        if (s.pauseMs > 0 && sleep)
            sleep(s.pauseMs);
        if (s.progress >= 0) {
            if (progress)
                progress(s.progress);
            // Checked only after a complete entry, so a cancel asked for earlier still lets the
            // setup lines and the first entry go out.
            if (cancel.load(std::memory_order_acquire)) {
                r.end = TransferEnd::Cancelled;
                return r;
            }
        }
    }
    return r;
}

bool I2CWriteData(GammaLink& link, int index, int value) {
    return I2CWriteByte(link.engine, link.device, index, value);
}

std::optional<int> ReadWithWait(GammaLink& link, int index) {
    // Only entries that arrive after this read's own command count: a stale
    // entry for the same register must not pass for the answer.
    ReadBack readBack(link.ring, link.pump);
    I2CReadByte(link.engine, link.device, index);
    link.pump.processEvents();
    const ReadBackResult r =
        readBack.wait(readback::kGamma, ReadBack::Register(link.device, index));
    if (!r.entry)
        return std::nullopt;
    return r.entry->value % 256;
}

// An empty result means the chip did not answer, which differs from false; true needs all bits of
// the mask set.
std::optional<bool> ReadGammaEnable(GammaLink& link, const ChipParams& chip) {
    I2CWriteData(link, chip.pageReg, chip.controlPage);
    const auto v = ReadWithWait(link, chip.control);
    if (!v)
        return std::nullopt;
    return (*v & chip.enableMask) == chip.enableMask;
}

bool SetGammaEnable(GammaLink& link, const ChipParams& chip, bool on) {
    bool ok = I2CWriteData(link, chip.pageReg, chip.controlPage);
    link.pump.sleepMs(kSettleMs);
    // The write stands before "&& ok" so that it is made even when the page write failed.
    // Switching off writes 0 to the whole control register, not just to the mask's bits.
    ok = I2CWriteData(link, chip.control, on ? chip.enableMask : 0) && ok;
    link.pump.sleepMs(kSettleMs);
    return ok;
}

ReadResult ReadGammaTables(GammaLink& link, const ChipParams& chip, bool tenBit, bool enable,
                           const GammaTables& current,
                           const std::function<bool(int position)>& entryDone) {
    ReadResult r;
    // The result holds the current tables until the last entry has arrived, so a failed or
    // cancelled read never hands out a half-read mix.
    r.tables = current;
    GammaTables read = current;
    const int enableBits = enable ? 0xE0 : 0;
    I2CWriteData(link, chip.pageReg, chip.controlPage);
    link.pump.sleepMs(kSettleMs);
    for (int c = 0; c < kColours; ++c) {
        I2CWriteData(link, chip.control, (c + 1) | enableBits | 0x04);
        I2CWriteData(link, chip.address, 0);
        for (int i = 0; i < kLevels; ++i) {
            // Noted before the read, so a failure names the entry it stopped at.
            r.colour = c;
            r.level = i;
            if (tenBit) {
                // In 10-bit mode the address is set again for each entry; 8-bit reads set it once
                // per colour and count on the chip to advance it.
                I2CWriteData(link, chip.address, i);
                const auto high = ReadWithWait(link, chip.data);
                if (!high) {
                    r.end = TransferEnd::NoAnswer;
                    r.reg = chip.data;
                    return r;
                }
                const auto low = ReadWithWait(link, chip.data + 1);
                if (!low) {
                    r.end = TransferEnd::NoAnswer;
                    r.reg = chip.data + 1;
                    return r;
                }
                // The data register holds bits 9 and 8.
                const int v = ((*high & 0x03) << 8) | *low;
                // High 0x03 and low 0xE8 give 1000, and 250 in the 8-bit table.
                read.t10[c][i] = v;
                read.t8[c][i] = static_cast<std::uint8_t>(v / 4);
            } else {
                const auto v = ReadWithWait(link, chip.data);
                if (!v) {
                    r.end = TransferEnd::NoAnswer;
                    r.reg = chip.data;
                    return r;
                }
                // The 10-bit tables keep their current values in this mode.
                read.t8[c][i] = static_cast<std::uint8_t>(*v);
            }
            // A refusal at the last entry, position 767, still discards the whole read.
            if (entryDone && !entryDone(c * 256 + i)) {
                r.end = TransferEnd::Cancelled;
                return r;
            }
        }
    }
    r.tables = read;
    return r;
}

} // namespace zu::gamma
