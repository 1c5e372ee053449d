// zu-board-sim as a program: the files it writes at exit.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

class SimProgram : public ::testing::Test {
  protected:
    SimProgram() {
        std::random_device rd;
        dir = fs::temp_directory_path() / ("zu_sim_program_" + std::to_string(rd()));
        fs::create_directories(dir);
    }
    ~SimProgram() override { fs::remove_all(dir); }

    // Starts the emulator, waits until it serves, stops it with SIGTERM and
    // returns its exit status; stderr in err.
    int runUntilServing(const std::vector<std::string>& args, std::string& err) {
        const std::string outPath = (dir / "stdout").string();
        const std::string errPath = (dir / "stderr").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<std::string> all{ZU_BOARD_SIM_PATH};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        const int spawned =
            posix_spawn(&pid, ZU_BOARD_SIM_PATH, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0)
            return -1;
        for (int i = 0; i < 500 && readFile(outPath).find("serving on") == std::string::npos; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
        err = readFile(errPath);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    fs::path dir;
};

// The register dump replaces the file a link points to, keeps the link, the
// file's permission bits and any file beside it.
TEST_F(SimProgram, RegisterDumpGoesThroughTheLinkAndKeepsWhatIsBeside) {
    const fs::path target = dir / "dump-target.txt";
    const fs::path link = dir / "dump.txt";
    std::ofstream(target) << "an older dump\n";
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write |
                                fs::perms::group_read);
    fs::create_symlink(target, link);
    std::ofstream(dir / "dump.txt.tmp") << "someone else's file\n";

    std::string err;
    ASSERT_EQ(runUntilServing({"--quiet", "--dump", link.string()}, err), 0) << err;
    EXPECT_TRUE(fs::is_symlink(link));
    const std::string dump = readFile(target);
    EXPECT_EQ(dump.rfind("88:00:00", 0), 0u) << dump.substr(0, 80);
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(readFile(dir / "dump.txt.tmp"), "someone else's file\n");
    // Nothing else is left in the folder.
    int entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir))
        ++entries;
    EXPECT_EQ(entries, 5); // target, link, the other file, stdout, stderr
}

// A dump that cannot be written fails the run with the system's reason, and
// a firmware dump (empty here: nothing was uploaded) is written like the other.
TEST_F(SimProgram, DumpsThatCannotBeWrittenFailWithTheReason) {
    std::string err;
    const fs::path missing = dir / "no-such-folder" / "dump.txt";
    EXPECT_EQ(runUntilServing({"--quiet", "--dump", missing.string()}, err), 1);
    EXPECT_NE(err.find("cannot write " + missing.string() + ": "), std::string::npos) << err;

    const fs::path firmware = dir / "firmware.bin";
    std::ofstream(firmware) << "old firmware";
    ASSERT_EQ(runUntilServing({"--quiet", "--firmware-dump", firmware.string()}, err), 0) << err;
    EXPECT_TRUE(fs::exists(firmware));
    EXPECT_EQ(fs::file_size(firmware), 0u);
}

} // namespace
