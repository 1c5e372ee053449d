/*
 * Renders register values as Table, Downloadable or Firmware text, or merges them into a reference
 * script, and saves the result. SaveRegisters checks the table and the file name first, then has
 * one of the text functions build the whole output in memory, and only then writes it. Each early
 * exit reports through prompts and sets its own outcome. RewriteReference takes its lines from
 * ReadWholeLine and follows device and page from line to line, while the other formats walk the
 * table page by page.
 */
#include "regtable/RegisterSave.h"

#include "board/AtomicFile.h"
#include "board/Numbers.h"
#include "board/Prompts.h"
#include "board/TextUtil.h"
#include "project/ProjectPaths.h"
#include "project/ProjectTexts.h"
#include "regtable/PageField.h"
#include "regtable/RegTableTexts.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>

namespace zu {

namespace {

// Ends every line written here, also the copied reference lines, whose own line ends ReadWholeLine
// has removed.
constexpr const char* kEol = "\r\n";

// For short pieces only: text past 255 characters is cut. vsnprintf returns the length the full
// text would have had, hence the min; a negative result adds nothing.
void appendf(std::string& out, const char* format, ...) {
    char buf[256];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    if (n > 0)
        out.append(buf, std::size_t(std::min(n, int(sizeof buf) - 1)));
}

// Keeps the low eight bits, so "%02X" gives exactly two digits: -1 prints as FF.
unsigned byte(int v) {
    return static_cast<unsigned>(v) & 0xFFu;
}

} // namespace

// Writes one page's grid without its "(Page ..)" header, which is the caller's job. shown gets the
// register index from 0 to 255 and decides between the value and " --"; the value is fetched only
// for shown cells.
void AppendTableBlock(std::string& out, const RegisterValues& values, int page,
                      const std::function<bool(int)>& shown) {
    out += "   \\ |  0  1  2  3  4  5  6  7 =  8  9  A  B  C  D  E  F";
    out += kEol;
    // 50 dashes span the cells: 16 columns of 3 characters plus 2 for the " =" in the middle.
    out += " ----+" + std::string(50, '-');
    out += kEol;
    for (int row = 0; row < 16; ++row) {
        appendf(out, "  %02X |", unsigned(row * 16));
        for (int col = 0; col < 16; ++col) {
            if (col == 8)
                out += " =";
            // Row 1, column 10 is 1 x 16 + 10 = 26, register 1A.
            const int index = row * 16 + col;
            if (shown(index))
                appendf(out, " %02X", byte(values.currentValue(page, index)));
            else
                out += " --";
        }
        out += kEol;
    }
    out += kEol;
}

SaveTime LocalSaveTime() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    SaveTime t;
    t.hour = tm.tm_hour;
    t.minute = tm.tm_min;
    // The C library counts months from 0 and years from 1900: a tm_mon of 11 is month 12, a
    // tm_year of 124 is 2024.
    t.month = tm.tm_mon + 1;
    t.day = tm.tm_mday;
    t.year = tm.tm_year + 1900;
    return t;
}

PageSettings PageSettingsOf(const LinkSettings& s) {
    PageSettings p;
    // Address and page register are cut to one byte because RewriteReference compares them with
    // numbers read as hex bytes; a larger number would never match.
    p.i2cAddress = s.I2CAddress & 0xFF;
    p.pagesInUse = s.IncludePage != 0;
    p.pageIndex = s.PageIndex & 0xFF;
    p.pageBitHigh = s.PageIndexS;
    p.pageBitLow = s.PageIndexE;
    return p;
}

std::string TableTitle(const SaveTime& t) {
    std::string out;
    // Minute and day are padded with a zero, the month with a blank, the hour not at all: hour 9,
    // minute 5, month 7, day 3 give "9:05   7/03/".
    appendf(out, "                              Saved at %d:%02d  %2d/%02d/%d", t.hour, t.minute,
            t.month, t.day, t.year);
    out += kEol;
    out += "             ==== Register Table ====           ";
    out += kEol;
    return out;
}

std::string TableText(const RegisterValues& values, const SaveTime& time) {
    std::string out = TableTitle(time);
    for (int page = 0; page < values.pages; ++page) {
        // Tests for valid registers, not read ones, so a page with valid registers of which none
        // was read still gets a block, filled with " --".
        if (!values.pageHasValid(page))
            continue;
        appendf(out, " (Page %02X)", byte(page));
        out += std::string(44, ' ');
        out += kEol;
        // A register never read shows " --" as an invalid one does.
        AppendTableBlock(out, values, page, [&](int i) { return values.hasValue(page, i); });
    }
    return out;
}

namespace {

// Shared body of the Downloadable and Firmware formats, which differ only in how a pair and the
// page line are spelled.
std::string pairsText(const RegisterValues& values, int pageIndex, bool onlyDifference,
                      bool firmware) {
    std::string out;
    // Only registers read are written, and a page without one is left out.
    for (int page = 0; page < values.pages; ++page) {
        if (!values.pageHasValue(page))
            continue;
        // The page line carries the bare page number, not shifted into the page bits; its "Page"
        // comment is what lets ReadReferenceValues recognise it. Firmware names the page in
        // decimal, Downloadable in hex: page 26 reads "Page 26" in one and "Page 1a" in the other.
        if (firmware)
            appendf(out, "0x%02X, 0x%02X,  //; Page %d", byte(pageIndex), byte(page), page);
        else
            appendf(out, "w %02X %02X  ; Page %02x", byte(pageIndex), byte(page), byte(page));
        out += kEol;
        for (int i = 0; i < kRegistersPerPage; ++i) {
            // The page line is already out at this point, so with onlyDifference a page without
            // differences still shows its page line and a blank line.
            if (!values.hasValue(page, i) || (onlyDifference && !values.differs(page, i)))
                continue;
            appendf(out, firmware ? "0x%02X, 0x%02X," : "w %02X %02X", unsigned(i),
                    byte(values.currentValue(page, i)));
            out += kEol;
        }
        out += kEol;
    }
    return out;
}

} // namespace

std::string DownloadableText(const RegisterValues& values, int pageIndex, bool onlyDifference) {
    return pairsText(values, pageIndex, onlyDifference, false);
}

std::string FirmwareText(const RegisterValues& values, int pageIndex, bool onlyDifference) {
    return pairsText(values, pageIndex, onlyDifference, true);
}

// Accepts LF, CR, CR LF and a zero byte as line ends, and removes them. False means that nothing
// was left to read: a last line without an end still returns true, and an end at the very close of
// the text yields no extra empty line.
bool ReadWholeLine(std::istream& in, std::string& line) {
    line.clear();
    std::streambuf* sb = in.rdbuf();
    constexpr auto eof = std::char_traits<char>::eof();
    if (!sb || sb->sgetc() == eof) {
        // Reading the buffer directly does not touch the stream's state, so the end is flagged by
        // hand.
        in.setstate(std::ios::eofbit);
        return false;
    }
    for (;;) {
        const auto c = sb->sbumpc();
        if (c == eof) {
            in.setstate(std::ios::eofbit);
            break;
        }
        const char ch = std::char_traits<char>::to_char_type(c);
        if (ch == '\r') {
            // Takes the LF of a CR LF along, which would otherwise read as an empty line.
            if (sb->sgetc() == '\n')
                sb->sbumpc();
            break;
        }
        if (ch == '\n' || ch == '\0')
            break;
        line.push_back(ch);
    }
    return true;
}

// Goes through the reference line by line and puts current values into the "w" lines of the
// configured device. Page writes are followed to know which page the next registers belong to;
// other lines are copied.
std::string RewriteReference(std::istream& reference, const RegisterValues& values,
                             const PageSettings& s, bool firmware, bool onlyDifference,
                             int* replaced) {
    std::string out;
    if (replaced)
        *replaced = 0;
    // Starts as the configured device, so "w" lines ahead of the first "c" line count as its own.
    int device = s.i2cAddress;
    int page = 0;
    std::string line;
    auto copy = [&](bool asComment) {
        // A script line that does not become a pair has to be commented out, or the Firmware text
        // would not be valid C.
        if (firmware && asComment)
            out += "//";
        out += line;
        out += kEol;
    };
    while (ReadWholeLine(reference, line)) {
        const SplitResult f = SplitFields(line);
        if (f.count == 0) {
            copy(false);
            continue;
        }
        const std::string& first = f.fields[0];
        if (first == "C" || first == "c") {
            // An address that cannot be read leaves the device as it was.
            if (f.count >= 2)
                if (auto d = ReadHexByte(f.fields[1]))
                    device = *d;
            copy(true);
            continue;
        }
        std::optional<int> index, value;
        if ((first == "w" || first == "W") && f.count >= 3) {
            index = ReadHexByte(f.fields[1]);
            value = ReadHexByte(f.fields[2]);
        }
        // Writes to another device land here too, so its page writes do not move page.
        if (device != s.i2cAddress || !index || !value) {
            copy(true);
            continue;
        }
        int written;
        if (s.pagesInUse && *index == s.pageIndex) {
            // A page past the table's end counts as the last one: with 4 pages, page 9 becomes 3.
            // The line itself keeps the reference's value.
            page = std::min(PageBits{s.pageBitHigh, s.pageBitLow}.pageOf(*value),
                            std::max(values.pages - 1, 0));
            written = *value;
        } else {
            // A register never read keeps the reference's value.
            const bool read = values.isRead(page, *index);
            written = read ? values.currentValue(page, *index) : *value;
            // Counts each line that took a current value, even one equal to the reference that
            // onlyDifference then drops.
            if (read && replaced)
                ++*replaced;
            // With 20 in both places the line goes. A register never read also compares equal, so
            // its line is dropped as well. Page writes are not tested here and stay, as the lines
            // after them depend on them.
            if (onlyDifference && *value == written)
                continue;
        }
        appendf(out, firmware ? "0x%02X, 0x%02X," : "w %02X %02X", byte(*index), byte(written));
        if (!f.comment.empty()) {
            out += firmware ? " //;" : " ;";
            out += f.comment;
        }
        out += kEol;
    }
    return out;
}

std::string WithTxtExtension(const std::string& name) {
    const std::string file = FileNameOf(name);
    const auto dot = file.rfind('.');
    // Only the last part of the path is looked at, and a leading dot starts no extension: ".regs"
    // becomes ".regs.txt", while "dump.log" stays.
    if (dot == std::string::npos || dot == 0)
        return name + ".txt";
    return name;
}

bool NamesAFile(const std::string& name) {
    const std::string file = FileNameOf(name);
    return file.find_first_not_of(" \t") != std::string::npos;
}

std::string NoFileNameMessage(const std::string& name) {
    return CannotOpenFileMessage(name) + "\n" + texts::kNoFileName;
}

// The checks run in a fixed order, table, values, file name, reference, and the first that fails
// ends the save before anything is written.
SaveRegistersResult SaveRegisters(const RegisterValues* table, const SaveRegistersRequest& request,
                                  const LinkSettings& settings, const std::string& projectFolder,
                                  const SaveTime& time, IPrompts& prompts) {
    SaveRegistersResult r;
    r.fileName = request.fileName;
    if (!table) {
        prompts.message(texts::kTryAfterOpen);
        r.outcome = SaveOutcome::NoTable;
        return r;
    }
    // Nothing read yet: there is no value to save.
    bool anyValue = false;
    for (int page = 0; page < table->pages && !anyValue; ++page)
        anyValue = table->pageHasValue(page);
    if (!anyValue) {
        prompts.message(texts::kTryAfterOpen);
        r.outcome = SaveOutcome::NoTable;
        return r;
    }
    // Has to come before the extension is added, which would turn an empty name into ".txt".
    if (!NamesAFile(request.fileName)) {
        prompts.message(NoFileNameMessage(request.fileName));
        r.outcome = SaveOutcome::NoFileName;
        return r;
    }
    r.fileName = WithTxtExtension(request.fileName);
    r.path = ResolveAgainst(projectFolder, r.fileName);
    const PageSettings page = PageSettingsOf(settings);

    std::string text;
    if (request.format == SaveFormat::Table) {
        // The Table format takes neither the reference nor onlyDifference into account.
        text = TableText(*table, time);
    } else if (request.useReference) {
        const std::string refPath = ResolveAgainst(projectFolder, request.referenceFile);
        std::error_code ec;
        std::ifstream reference(refPath, std::ios::binary);
        // The directory test is needed because on Linux a directory can open as a stream and would
        // then read as an empty reference.
        if (refPath.empty() || std::filesystem::is_directory(refPath, ec) || !reference) {
            prompts.message(texts::kCannotOpenReference);
            r.outcome = SaveOutcome::CannotOpenReference;
            return r;
        }
        // The reference is read to its end and closed before the output is written, so both may be
        // the same file.
        text = RewriteReference(reference, *table, page, request.format == SaveFormat::Firmware,
                                request.onlyDifference, &r.referenceLinesReplaced);
    } else if (request.format == SaveFormat::Firmware) {
        text = FirmwareText(*table, page.pageIndex, request.onlyDifference);
    } else {
        text = DownloadableText(*table, page.pageIndex, request.onlyDifference);
    }
    std::string why;
    if (!WriteFileAtomic(r.path, text, &why)) {
        prompts.message(CannotOpenFileMessage(r.fileName) + "\n" + why);
        r.outcome = SaveOutcome::CannotOpenFile;
        return r;
    }
    // Set before the warning below, which leaves the outcome at Saved.
    r.outcome = SaveOutcome::Saved;
    // Written, but the user expected current values in it.
    if (r.referenceLinesReplaced == 0)
        prompts.message(
            texts::ReferenceReplacedNothingMessage(request.referenceFile, page.i2cAddress));
    return r;
}

} // namespace zu
