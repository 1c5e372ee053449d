/*
 * Scans free text for register and page tokens and turns the marks into a valid map and a page
 * list. ReadRegisterDefinitions opens the files in order and hands each stream to
 * ScanDefinitionText, which walks it through a Lookahead and sets flags in one shared map. The
 * current page passes by reference from one file to the next, so the order of the files affects
 * the result. If no scan marks a register, the whole map is set and every page is listed.
 */
#include "regtable/RegisterDefinitions.h"

#include "board/Numbers.h"
#include "board/TextUtil.h"
#include "project/ProjectFile.h"
#include "project/ProjectPaths.h"
#include "regtable/RegisterValues.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace zu {

namespace {

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// A window on the stream that is refilled in blocks, so that a token near a
// block end is still seen whole and a huge file never sits in memory.
class Lookahead {
  public:
    explicit Lookahead(std::istream& in) : m_in(in) {}

    // The character k places ahead, or -1 past the end of the text.
    int peek(std::size_t k) {
        // A refill either adds bytes or sets m_eof, so the loop ends. It also moves m_pos to 0,
        // which is why the sum is worked out anew each time.
        while (m_pos + k >= m_buf.size() && !m_eof)
            refill();
        // Going through unsigned char keeps a byte FF at 255, apart from the -1 that means the
        // end.
        return m_pos + k < m_buf.size() ? static_cast<unsigned char>(m_buf[m_pos + k]) : -1;
    }
    // Up to n characters from here (fewer at the end of the text).
    std::string take(std::size_t n) {
        // Loads the text up to n places ahead, so got falls short of n only when the text ends.
        peek(n);
        const std::size_t got = std::min(n, m_buf.size() - m_pos);
        std::string s = m_buf.substr(m_pos, got);
        m_pos += got;
        return s;
    }
    void skip(std::size_t n) { take(n); }
    bool atEnd() { return peek(0) < 0; }

  private:
    void refill() {
        // Drops what was consumed and keeps the unread tail in front of the new block, which joins
        // a token split between two blocks.
        m_buf.erase(0, m_pos);
        m_pos = 0;
        char block[65536];
        m_in.read(block, sizeof block);
        const auto got = m_in.gcount();
        if (got > 0)
            m_buf.append(block, std::size_t(got));
        // A short last block fails the stream too, but its bytes are already appended above.
        if (!m_in || got <= 0)
            m_eof = true;
    }

    std::istream& m_in;
    std::string m_buf;
    std::size_t m_pos = 0;
    bool m_eof = false;
};

// Consumes nothing, so the next key can be tried at the same place. The key must be in lower case,
// because only the text is lowered.
bool startsWith(Lookahead& text, const char* key) {
    for (std::size_t i = 0; key[i]; ++i) {
        const int c = text.peek(i);
        if (c < 0 || lower(char(c)) != key[i])
            return false;
    }
    return true;
}

} // namespace

int EffectiveTotalPage(const LinkSettings& settings) {
    if (settings.IncludePage == 0)
        return 1;
    return std::clamp(settings.TotalPage, 1, kMaxPages);
}

bool ScanDefinitionText(std::istream& in, int totalPage, int& currentPage,
                        std::vector<std::uint8_t>& valid) {
    totalPage = std::clamp(totalPage, 1, kMaxPages);
    // A page carried over from an earlier text may not exist under this page count.
    if (currentPage < 0 || currentPage >= totalPage)
        currentPage = 0;
    Lookahead text(in);
    bool marked = false;
    while (!text.atEnd()) {
        if (startsWith(text, "0x")) {
            text.skip(2);
            // The two characters after the token belong to it, digits or not.
            if (auto index = ReadInteger(text.take(2), policy::kHexPair)) {
                // After "Page 02", the token "0x1F" sets flag 2 x 256 + 31 = 543.
                const std::size_t at =
                    std::size_t(currentPage) * kRegistersPerPage + std::size_t(*index);
                if (at < valid.size()) {
                    valid[at] = 1;
                    marked = true;
                }
            }
        } else if (startsWith(text, "page ")) {
            text.skip(5);
            // Read as the C library reads "%x": blanks and a sign count, so
            // "Page -1" is a number below 0 and selects page 0.
            if (auto page = ReadScanfHex(text.take(2)))
                currentPage = *page >= 0 && *page < totalPage ? *page : 0;
        } else {
            // Moving on by one character finds tokens inside longer words too: "10x20" marks
            // register 20 (hex).
            text.skip(1);
        }
    }
    return marked;
}

RegisterDefinitions ReadRegisterDefinitions(const std::vector<std::string>& files, int totalPage) {
    RegisterDefinitions d;
    d.pages = std::clamp(totalPage, 1, kMaxPages);
    d.valid.assign(std::size_t(d.pages) * kRegistersPerPage, 0);
    int currentPage = 0;
    for (const std::string& path : files) {
        if (path.empty())
            continue;
        std::error_code ec;
        // On Linux a directory can open as a stream and fail only when read, so it would pass for
        // an empty file without this test.
        if (std::filesystem::is_directory(path, ec)) {
            d.unreadable.push_back(path + ": " +
                                   std::make_error_code(std::errc::is_a_directory).message());
            continue;
        }
        // Cleared so that an older error is not reported as the reason; if the failed open sets
        // none, ENOENT stands in.
        errno = 0;
        std::ifstream file(path, std::ios::binary);
        if (!file) {
            const int code = errno != 0 ? errno : ENOENT;
            d.unreadable.push_back(path + ": " + std::strerror(code));
            continue;
        }
        if (ScanDefinitionText(file, d.pages, currentPage, d.valid))
            d.fromFiles = true;
    }
    if (d.fromFiles) {
        for (int p = 0; p < d.pages; ++p) {
            // Each page owns 256 flags in a row; one set flag is enough to list the page.
            const auto first = d.valid.begin() + std::ptrdiff_t(p) * kRegistersPerPage;
            if (std::any_of(first, first + kRegistersPerPage, [](std::uint8_t v) { return v; }))
                d.pageList.push_back(p);
        }
    } else {
        std::fill(d.valid.begin(), d.valid.end(), 1);
        for (int p = 0; p < d.pages; ++p)
            d.pageList.push_back(p);
    }
    return d;
}

std::string UnreadableDefinitionsMessage(const RegisterDefinitions& d) {
    if (d.unreadable.empty())
        return {};
    std::string text = d.unreadable.size() == 1 ? "Cannot open a register table definition file:"
                                                : "Cannot open register table definition files:";
    for (const std::string& f : d.unreadable)
        text += "\n" + f;
    // Also added when some files did open but marked no register.
    if (!d.fromFiles)
        text += "\nEvery register of every page counts as valid.";
    return text;
}

std::vector<std::string> EnabledDefinitionFiles(const ProjectData& project,
                                                const std::string& projectFolder) {
    std::vector<std::string> files;
    for (int i = 0; i < kRegisterTableFiles; ++i) {
        const std::string& stored = project.formatRegisterTable[std::size_t(i)];
        if (project.enFormatRegisterTable[std::size_t(i)] != 0 && !stored.empty())
            files.push_back(ResolveAgainst(projectFolder, stored));
    }
    return files;
}

} // namespace zu
