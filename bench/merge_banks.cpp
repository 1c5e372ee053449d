// Merge of eight 1 MB Intel HEX banks into a binary image: RunMerge beside
// srec_cat producing the same bytes, with this process's peak memory.
#include "merge/HexMerge.h"

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// Generates eight HEX files, merges them with RunMerge and with srec_cat three times each, and
// compares the two output files byte by byte. HexBank produces the input text, Run starts the
// external program without a shell, and Read loads the results. Both tools get the same files and
// offsets, built in one loop, so a difference in the output comes from the merging. The variable
// declared here hands this process's environment to the child.
extern char** environ;

namespace {
namespace fs = std::filesystem;

std::string HexBank(std::size_t size, unsigned seed) {
    static const char* d = "0123456789ABCDEF";
    std::string out;
    // A data record is 45 characters: 9 before the data, 32 hex digits, 2 for the checksum and CR
    // LF.
    out.reserve(size / 16 * 45);
    // Matches no real upper half, so the first pass emits an address record even for address 0.
    std::uint32_t upper = 0xFFFFFFFF;
    for (std::size_t a = 0; a < size; a += 16) {
        // Data records hold 16 address bits, so each 64 KiB step needs a new upper half. At
        // 0x10000 the sum is 6 + 1 and the record is :020000040001F9.
        if ((a >> 16) != upper) {
            upper = static_cast<std::uint32_t>(a >> 16);
            const unsigned sum = 6 + (upper >> 8) + (upper & 0xFF);
            char rec[32];
            std::snprintf(rec, sizeof rec, ":02000004%04X%02X\r\n", upper,
                          (0x100 - (sum & 0xFF)) & 0xFF);
            out += rec;
        }
        unsigned sum = 16 + ((a >> 8) & 0xFF) + (a & 0xFF);
        out += ":10";
        char off[8];
        std::snprintf(off, sizeof off, "%04X00", static_cast<unsigned>(a & 0xFFFF));
        out += off;
        for (int i = 0; i < 16; ++i) {
            // The seed shifts the pattern, so bank 0 begins 00 07 0E and bank 1 begins 0D; swapped
            // banks would show in the comparison.
            const unsigned b = static_cast<unsigned>((a + i) * 7 + seed * 13) & 0xFF;
            out += d[b >> 4];
            out += d[b & 15];
            sum += b;
        }
        // Two's complement of the low byte of the sum. The first record of bank 0 sums to 0x358,
        // giving A8; the outer mask turns 0x100 into 00.
        const unsigned c = (0x100 - (sum & 0xFF)) & 0xFF;
        out += d[c >> 4];
        out += d[c & 15];
        out += "\r\n";
    }
    return out + ":00000001FF\r\n";
}

double Seconds(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Returns the exit code, or -1 if the program could not be started or did not exit normally. args
// is a copy because argv needs writable pointers, and it must live until the spawn.
int Run(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Read(const std::string& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}
} // namespace

int main() {
    // The process id keeps simultaneous runs out of each other's files.
    const fs::path dir = fs::temp_directory_path() / ("zu_bench_merge_" + std::to_string(getpid()));
    fs::create_directories(dir);
    // Less than the 0x100000 spacing, so 48,576 bytes between neighbouring banks must be filled.
    const std::size_t kBank = 1'000'000;
    zu::MergeSettings s = zu::DefaultMergeSettings();
    std::vector<std::string> srec{"srec_cat", "("};
    for (int k = 0; k < 8; ++k) {
        const std::string path = (dir / ("bank" + std::to_string(k) + ".hex")).string();
        // The temporary stream closes at the end of the statement, so the file is complete before
        // a merge reads it.
        std::ofstream(path, std::ios::binary) << HexBank(kBank, static_cast<unsigned>(k));
        auto& b = s.banks[static_cast<std::size_t>(k)];
        b.enable = true;
        char start[16];
        std::snprintf(start, sizeof start, "%06X", k * 0x100000);
        b.start = start;
        b.fileName = path;
        srec.insert(srec.end(), {path, "-intel", "-offset", "0x" + std::string(start)});
    }
    const std::size_t end = 7 * 0x100000 + kBank;
    // The parentheses make the fill apply to all banks together. The end is exclusive: 7,340,032 +
    // 1,000,000 = 8,340,032.
    srec.insert(srec.end(), {")", "-fill", "0xFF", "0", std::to_string(end), "-o",
                             (dir / "theirs.bin").string(), "-binary"});
    s.save = true;
    s.outputType = zu::kBankBin;
    s.outputFile = (dir / "ours.bin").string();

    // The best of three rounds is kept; any real time beats these starting values.
    double ours = 1e9, theirs = 1e9;
    for (int round = 0; round < 3; ++round) {
        auto t0 = std::chrono::steady_clock::now();
        zu::MergeState state;
        if (!zu::RunMerge(s, state,
                          [](const std::string& m) { std::fprintf(stderr, "%s\n", m.c_str()); }))
            return 1;
        ours = std::min(ours, Seconds(t0));
        t0 = std::chrono::steady_clock::now();
        if (Run(srec) != 0) {
            std::fprintf(stderr, "srec_cat failed\n");
            return 1;
        }
        theirs = std::min(theirs, Seconds(t0));
    }
    const bool same = Read((dir / "ours.bin").string()) == Read((dir / "theirs.bin").string());
    struct rusage ru {};
    // Counts this process only, not srec_cat, and includes the two outputs just loaded for
    // comparison. Linux reports KiB, hence the division by 1024.
    getrusage(RUSAGE_SELF, &ru);
    std::printf("merge of 8 x 1 MB Intel HEX banks to binary: ours %.3f s, srec_cat %.3f s, "
                "ratio %.2f, same bytes: %s, peak memory %.1f MiB\n",
                ours, theirs, ours / theirs, same ? "yes" : "NO", ru.ru_maxrss / 1024.0);
    fs::remove_all(dir);
    return same ? 0 : 1;
}
