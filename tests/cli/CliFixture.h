/*
 * Gives a test its own temporary directory, an emulated board and a way to spawn the program under
 * test. A test that needs a board starts one and passes port() in the arguments of run(), which is
 * launch() followed by finish(); the two are called apart when the test must act while the program
 * runs. Output travels through two files in the directory that each launch truncates, so collect
 * one result before launching again.
 */
#pragma once
// zu-cli run as a program, against the board emulator on a pseudo-terminal
// served from the test's process.
#include "sim/PtyServer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace zu {

namespace fs = std::filesystem;

struct Result {
    // Stays -1 when the program could not be started, and is also -1 when a signal ended it
    // instead of a normal exit.
    int status = -1;
    std::string out;
    std::string err;
};

class Cli : public ::testing::Test {
  protected:
    Cli() {
        std::random_device rd;
        dir = fs::temp_directory_path() / ("zu_cli_" + std::to_string(rd()));
        fs::create_directories(dir);
    }
    ~Cli() override {
        if (board)
            board->stop();
        fs::remove_all(dir);
    }

    void startBoard(sim::ServerOptions options = {}) {
        board = std::make_unique<sim::PtyServer>(options);
        ASSERT_TRUE(board->start()) << board->errorString();
    }
    std::string port() const { return board->slavePath(); }

    // Runs zu-cli with stdout and stderr in files; waits for it to end.
    Result run(const std::vector<std::string>& args) { return finish(launch(args)); }

    // Starts zu-cli without waiting; finish() waits and gives its result.
    pid_t launch(const std::vector<std::string>& args) {
        const std::string outPath = (dir / "stdout").string();
        const std::string errPath = (dir / "stderr").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        // Build the whole list before taking pointers: argv points into these strings, and a later
        // push_back could move them.
        std::vector<std::string> all = runner;
        all.push_back(ZU_CLI_PATH);
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        if (posix_spawn(&pid, all.front().c_str(), &actions, nullptr, argv.data(), environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }
    Result finish(pid_t pid) {
        Result r;
        // A failed launch gives -1, which waitpid() would take to mean any child, so it is not
        // waited for.
        if (pid > 0) {
            int status = 0;
            waitpid(pid, &status, 0);
            r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        r.out = read((dir / "stdout").string());
        r.err = read((dir / "stderr").string());
        return r;
    }

    std::string write(const std::string& name, const std::string& bytes) {
        const auto p = (dir / name).string();
        // The temporary stream is closed at the end of this statement, so the bytes are in the
        // file before a program gets its path.
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    // A missing file reads as an empty string; use fs::exists() where the difference matters.
    static std::string read(const std::string& p) {
        std::ifstream f(p, std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }
    // A negative page means the page the board has selected now. 0xFFFF stands for a register
    // without a value.
    int boardReg(int index, int page = -1) {
        return board->withMonitor([&](sim::BoardMonitor& m) {
            const int pg = page < 0 ? m.currentPage(0x88) : page;
            return int(m.reg(0x88, pg, std::uint8_t(index)).value_or(0xFFFF));
        });
    }

    fs::path dir;
    std::unique_ptr<sim::PtyServer> board;
    // Words before the program (another user's setpriv), usually none.
    std::vector<std::string> runner;
};

} // namespace zu
