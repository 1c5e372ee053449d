// XMODEM send of 1 MiB over a pty to `rx -X -c` (lrzsz): zu-cli's sender
// beside `sx -X` sending the same file to the same receiver, rounds
// alternating. rx runs on socat's EXEC side; the sender gets the pty.
// socat starts rx only once the sender has opened the pty (wait-slave), as a
// board's receiver answers a PC that is listening: a start request sent
// before the port was open would be dropped by zu-cli's clearing of stale
// input and wait out rx's 10 s retry, while sx would find it in the pty.
//
//   bench_xmodem_send [ROUNDS=3]
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Starts args; stdin and stdout on `io` when given, stderr to /dev/null.
pid_t Start(const std::vector<std::string>& args, const std::string& io = {}) {
    std::vector<std::string> all = args;
    std::vector<char*> argv;
    for (auto& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (!io.empty()) {
        posix_spawn_file_actions_addopen(&fa, 0, io.c_str(), O_RDWR | O_NOCTTY, 0);
        posix_spawn_file_actions_addopen(&fa, 1, io.c_str(), O_RDWR | O_NOCTTY, 0);
    }
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    return pid;
}

int Wait(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// One transfer: rx -X -c behind socat, then the sender on the pty. Seconds
// from the sender's start to the receiver's exit; -1 when the file differs.
double Round(const std::vector<std::string>& sender, bool senderTakesPort, const fs::path& dir,
             const std::string& data, const fs::path& file) {
    const std::string link = (dir / "port").string();
    const fs::path out = dir / "rx.bin";
    fs::remove(out);
    fs::remove(link);
    const pid_t socat = Start(
        {"socat", "PTY,raw,echo=0,wait-slave,link=" + link, "EXEC:rx -U -X -c " + out.string()});
    for (int i = 0; i < 1000 && !fs::exists(link); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::vector<std::string> args = sender;
    if (senderTakesPort)
        args.insert(args.begin() + 1, {"--port", link});
    args.push_back(file.string());
    const auto t0 = Clock::now();
    const pid_t s = Start(args, senderTakesPort ? std::string() : link);
    const int senderStatus = Wait(s);
    const int rxStatus = Wait(socat);
    const double t = std::chrono::duration<double>(Clock::now() - t0).count();
    const std::string got = Read(out);
    if (senderStatus != 0 || rxStatus != 0 || got.substr(0, data.size()) != data) {
        std::fprintf(stderr, "%s: sender %d, rx %d, %zu bytes received\n", sender[0].c_str(),
                     senderStatus, rxStatus, got.size());
        return -1;
    }
    return t;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const fs::path dir =
        fs::temp_directory_path() / ("zu_bench_xmodem_" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::string data(1 << 20, '\0');
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>((i * 131 + (i >> 9)) & 0xFF);
    const fs::path file = dir / "send.bin";
    std::ofstream(file, std::ios::binary)
        .write(data.data(), static_cast<std::streamsize>(data.size()));

    std::vector<double> sx, ours;
    for (int r = 0; r < rounds; ++r) {
        const double a = Round({"sx", "-X"}, false, dir, data, file);
        const double b = Round({ZU_CLI_PATH, "xmodem", "send"}, true, dir, data, file);
        if (a < 0 || b < 0) {
            fs::remove_all(dir);
            return 1;
        }
        sx.push_back(a);
        ours.push_back(b);
        std::printf("round %d: sx -X %.3f s, zu-cli %.3f s\n", r + 1, a, b);
    }
    const double ms = Median(sx), mo = Median(ours);
    std::printf("| 1 MiB to rx -X -c | %.3f s | %.3f s | %.2f |\n", ms, mo, mo / ms);
    fs::remove_all(dir);
    return 0;
}
